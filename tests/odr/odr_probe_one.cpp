// One side of the controls of the check that no two libraries define one name differently: each
// case (ODR_CASE) defines here what odr_probe_two.cpp defines again, the same way or otherwise.
// The names have linkage, as the libraries' own names do.

#if ODR_CASE == 1
// A struct whose members differ.
struct TOdrProbe {
  int Count;
};
#elif ODR_CASE == 2
// An enumeration whose values differ.
enum class EOdrProbe { First, Second };
struct TOdrProbe {
  EOdrProbe Kind;
};
#elif ODR_CASE == 3
// A class whose virtual functions differ.
struct TOdrProbe {
  virtual ~TOdrProbe() = default;
  virtual int Count() const { return 1; }
};
// An object made, so that the class's virtual table is in the object.
TOdrProbe* OdrProbeMakeOne() {
  return new TOdrProbe;
}
#elif ODR_CASE == 4
// A variable defined with one type and declared with another.
long g_odrProbe = 1;
#elif ODR_CASE == 5
// The same struct on both sides.
struct TOdrProbe {
  int Count;
  double Share;
};
#elif ODR_CASE == 6
// One name in two namespaces, as each library keeps its own helper types.
namespace odr_one {
struct TOdrProbe {
  int Count;
};
}  // namespace odr_one
using odr_one::TOdrProbe;
#elif ODR_CASE == 7
// An inline function whose bodies differ: the check compares types and declarations, not code.
inline int OdrProbeValue() {
  return 1;
}
struct TOdrProbe {
  int Count = OdrProbeValue();
};
#endif

#if ODR_CASE != 4
// Each side uses the type in a function of its own, so that its definition is in the object.
int OdrProbeOne(const TOdrProbe& Probe) {
  return int(sizeof Probe) + int(reinterpret_cast<const char*>(&Probe)[0]);
}
#endif
