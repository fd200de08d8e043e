// The other side of the controls of the check that no two libraries define one name
// differently (see odr_probe_one.cpp).

#if ODR_CASE == 1
struct TOdrProbe {
  int Count;
  int Extra;
};
#elif ODR_CASE == 2
enum class EOdrProbe { First, Second, Third };
struct TOdrProbe {
  EOdrProbe Kind;
};
#elif ODR_CASE == 3
struct TOdrProbe {
  virtual ~TOdrProbe() = default;
  virtual int Count() const { return 2; }
  virtual int Extra() const { return 3; }
};
// An object made, so that the class's virtual table is in the object.
TOdrProbe* OdrProbeMakeTwo() {
  return new TOdrProbe;
}
#elif ODR_CASE == 4
extern int g_odrProbe;
int OdrProbeVariable() {
  return g_odrProbe;
}
#elif ODR_CASE == 5
struct TOdrProbe {
  int Count;
  double Share;
};
#elif ODR_CASE == 6
namespace odr_two {
struct TOdrProbe {
  double Share;
  int Count;
};
}  // namespace odr_two
using odr_two::TOdrProbe;
#elif ODR_CASE == 7
inline int OdrProbeValue() {
  return 2;
}
struct TOdrProbe {
  int Count = OdrProbeValue();
};
#endif

#if ODR_CASE != 4
int OdrProbeTwo(const TOdrProbe& Probe) {
  TOdrProbe copy = Probe;
  return int(sizeof copy) + int(reinterpret_cast<const char*>(&copy)[0]);
}
#endif
