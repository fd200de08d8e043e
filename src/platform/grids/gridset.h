/*
 * Packs enumeration values into one 32-bit word, so that testing, joining, subtracting and
 * intersecting sets are plain bit operations that can also run at compile time. Operators that
 * take a single value turn it into a one-bit mask first; those that take a set combine the two
 * words directly. The compound forms change the set in place, the others build a new one.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

// A small set of enumeration values (at most 32), used for option and state sets:
//   TSet<TGridOption> o{goEditing, goTabs};  o += goRowSelect;  if (o.Contains(goTabs)) ...
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }

  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& operator+=(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& operator-=(E e) {
    bits_ &= ~Bit(e);
    return *this;
  }
  constexpr TSet& operator+=(TSet s) {
    bits_ |= s.bits_;
    return *this;
  }
  constexpr TSet& operator-=(TSet s) {
    bits_ &= ~s.bits_;
    return *this;
  }
  constexpr TSet operator+(TSet s) const { return FromBits(bits_ | s.bits_); }
  constexpr TSet operator-(TSet s) const { return FromBits(bits_ & ~s.bits_); }
  constexpr TSet operator*(TSet s) const { return FromBits(bits_ & s.bits_); }
  constexpr TSet operator+(E e) const { return FromBits(bits_ | Bit(e)); }
  constexpr TSet operator-(E e) const { return FromBits(bits_ & ~Bit(e)); }
  constexpr bool operator==(const TSet&) const = default;
  constexpr uint32_t Bits() const { return bits_; }

 private:
  // The enumerator's number is its bit position: number 3 gives the mask 8. Numbers must lie in
  // 0..31, because a shift by 32 or more is undefined.
  static constexpr uint32_t Bit(E e) { return uint32_t(1) << int(e); }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  uint32_t bits_ = 0;
};
