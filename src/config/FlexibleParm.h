// Typed values with a numeric key, and the bag that holds them.
//
// Commands, file-list rows and library rows carry small sets of optional
// values. A FlexibleParm is one of them: a key, a type tag and the value in
// a boost::any. The tag says which C++ type the any holds:
//
//   tag 0  nothing: closes a parameter list (FlexibleEnd)
//   tag 1  std::int8_t        tag 4  std::int64_t      tag 8  std::wstring
//   tag 2  std::int16_t       tag 5  float
//   tag 3  std::int32_t       tag 6  double            (tag 7 is never made)
//
// The setters keep tag and held type in step. A value built by hand whose
// held type differs from what its tag promises reads as absent: the getters
// return the caller's default rather than guess.
#pragma once

#include <boost/any.hpp>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace config {

class FlexibleParm {
 public:
  enum Tag : int {
    kEnd = 0,
    kInt8 = 1,
    kInt16 = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat = 5,
    kDouble = 6,
    kString = 8,
  };

  FlexibleParm() = default;
  // Takes the three fields as they stand; the caller answers for the tag
  // matching the held type.
  FlexibleParm(unsigned key, int tag, boost::any value)
      : key_(key), tag_(tag), value_(std::move(value)) {}

  unsigned GetKey() const { return key_; }
  int GetTag() const { return tag_; }
  const boost::any& GetValue() const { return value_; }

  // Tags 1-3 sign-extended, tag 4 its low 32 bits, tags 5 and 6 truncated
  // toward zero to 64 bits and then cut to the low 32 (0 for NaN, infinity
  // and values beyond the int64 range). Anything else gives the default.
  int GetInt(int def) const;
  // Tags 1-6 converted; anything else gives the default. A double beyond the
  // float range reads as an infinity of its sign.
  double GetDouble(double def) const;
  float GetFloat(float def) const;
  // The held std::wstring whatever the tag says.
  std::wstring GetString(const std::wstring& def) const;
  bool TryGetString(std::wstring& out) const;

  void SetInt8(unsigned key, std::int8_t value);
  void SetInt16(unsigned key, std::int16_t value);
  void SetInt32(unsigned key, std::int32_t value);
  void SetInt64(unsigned key, std::int64_t value);
  void SetFloat(unsigned key, float value);
  void SetDouble(unsigned key, double value);
  void SetString(unsigned key, const std::wstring& value);

 private:
  unsigned key_ = 0;
  int tag_ = kEnd;
  boost::any value_;
};

// Closes a parameter list.
struct FlexibleEnd : FlexibleParm {
  FlexibleEnd() = default;
};

struct FlexibleInt32 : FlexibleParm {
  FlexibleInt32(unsigned key, std::int32_t value) { SetInt32(key, value); }
};

struct FlexibleFloat : FlexibleParm {
  FlexibleFloat(unsigned key, float value) { SetFloat(key, value); }
};

// At most one parameter per key; a parameter's own key equals its map key.
// Every getter returns the caller's default when the key is absent, else the
// FlexibleParm getter of the same name.
class FlexibleParmMap {
 public:
  using Map = std::map<unsigned, FlexibleParm>;

  int GetInt(unsigned key, int def) const;
  double GetDouble(unsigned key, double def) const;
  float GetFloat(unsigned key, float def) const;
  std::wstring GetString(unsigned key, const std::wstring& def) const;
  bool TryGetString(unsigned key, std::wstring& out) const;
  // The stored parameter, or nullptr.
  const FlexibleParm* Find(unsigned key) const;
  bool Has(unsigned key) const { return parms_.count(key) != 0; }

  // Stores a copy under the parameter's own key, replacing what was there.
  void Set(const FlexibleParm& parm);
  void SetString(unsigned key, const std::wstring& value);
  void SetInt8(unsigned key, std::int8_t value);
  void SetInt16(unsigned key, std::int16_t value);
  void SetInt32(unsigned key, std::int32_t value);
  void SetInt64(unsigned key, std::int64_t value);
  void SetFloat(unsigned key, float value);
  void SetDouble(unsigned key, double value);
  // key becomes an int holding (GetInt(key, 0) | bits).
  void SetFlags(unsigned key, int bits);
  // Number of parameters removed: 0 or 1.
  std::size_t Remove(unsigned key) { return parms_.erase(key); }
  void Clear() { parms_.clear(); }

  bool Empty() const { return parms_.empty(); }
  std::size_t Size() const { return parms_.size(); }
  Map::const_iterator begin() const { return parms_.begin(); }
  Map::const_iterator end() const { return parms_.end(); }

 private:
  Map parms_;
};

// Parameter lists. Producers hand over parameters one after another and
// close the list with FlexibleEnd; each is copied into the map with Set, so
// a later parameter of the same key wins, and copying stops at the first
// parameter of tag 0. Both spellings do the same:
//   AppendFlexibleParms(map, FlexibleInt32(6, 2), FlexibleEnd());
//   AppendFlexibleParms(map, {FlexibleInt32(6, 2), FlexibleEnd()});
void AppendFlexibleParms(FlexibleParmMap& map, std::initializer_list<FlexibleParm> parms);

template <typename... Parms>
requires(std::derived_from<Parms, FlexibleParm>&&...) void AppendFlexibleParms(
    FlexibleParmMap& map, const Parms&... parms) {
  // Sliced copies are whole: the derived types add no fields.
  AppendFlexibleParms(map, {static_cast<const FlexibleParm&>(parms)...});
}

}  // namespace config
