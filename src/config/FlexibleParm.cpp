/*
 * Implements the typed getters and setters of FlexibleParm and the keyed bag around it. Each
 * getter first switches on the tag and then checks that the any really holds that tag's C++ type,
 * so a mismatch falls through to the caller's default. Each setter writes key, tag and value
 * together. The map's getters look the key up and hand the default on when it is absent. Its
 * setters create the entry with operator[] and overwrite all three fields. AppendFlexibleParms
 * copies a parameter list into a map through Set.
 */
#include "config/FlexibleParm.h"

#include "config/NumericConvert.h"

namespace config {

namespace {

// The held value when its type is T, else nullptr. A tag that promises one
// type while the any holds another is treated as holding nothing.
template <typename T>
const T* Held(const boost::any& value) {
  // The pointer form of any_cast gives nullptr on a type mismatch instead of throwing, which is
  // what lets every getter fall back to its default.
  return boost::any_cast<T>(&value);
}

template <typename T>
bool TakeAsDouble(const boost::any& value, double& out) {
  const T* v = Held<T>(value);
  if (!v) return false;
  out = static_cast<double>(*v);
  return true;
}

// Tags 1-6 as a double; false for any other tag or a mismatched held type.
bool NumberAsDouble(int tag, const boost::any& value, double& out) {
  // Tag 8 (string) and tag 0 land in default, so a string never reads as a number even if its text
  // is numeric.
  switch (tag) {
    case FlexibleParm::kInt8:
      return TakeAsDouble<std::int8_t>(value, out);
    case FlexibleParm::kInt16:
      return TakeAsDouble<std::int16_t>(value, out);
    case FlexibleParm::kInt32:
      return TakeAsDouble<std::int32_t>(value, out);
    case FlexibleParm::kInt64:
      return TakeAsDouble<std::int64_t>(value, out);
    case FlexibleParm::kFloat:
      return TakeAsDouble<float>(value, out);
    case FlexibleParm::kDouble:
      return TakeAsDouble<double>(value, out);
    default:
      return false;
  }
}

}  // namespace

// Each case returns only when the held type matches its tag; a mismatch breaks out to the default
// at the end.
int FlexibleParm::GetInt(int def) const {
  switch (tag_) {
    case kInt8:
      if (auto* v = Held<std::int8_t>(value_)) return *v;
      break;
    case kInt16:
      if (auto* v = Held<std::int16_t>(value_)) return *v;
      break;
    case kInt32:
      if (auto* v = Held<std::int32_t>(value_)) return *v;
      break;
    case kInt64:
      // Only the low 32 bits survive: an int64 of 4294967301 (2^32 + 5) reads as 5.
      if (auto* v = Held<std::int64_t>(value_)) return numconv::Low32(*v);
      break;
    case kFloat:
      // Float and double go through int64 first: 2.5e9 becomes 2500000000, whose low 32 bits read
      // as -1794967296; -3.9 reads as -3.
      if (auto* v = Held<float>(value_)) return numconv::TruncateToInt32Low(*v);
      break;
    case kDouble:
      if (auto* v = Held<double>(value_)) return numconv::TruncateToInt32Low(*v);
      break;
    default:
      break;
  }
  return def;
}

double FlexibleParm::GetDouble(double def) const {
  double value;
  // Int64 values beyond 2^53 may round to the nearest double here.
  return NumberAsDouble(tag_, value_, value) ? value : def;
}

float FlexibleParm::GetFloat(float def) const {
  double value;
  // Widened to double first and then narrowed with saturation: a stored double of 1e39 reads as
  // +infinity instead of undefined behaviour.
  return NumberAsDouble(tag_, value_, value) ? numconv::NarrowToFloat(value) : def;
}

std::wstring FlexibleParm::GetString(const std::wstring& def) const {
  // Only the held type is checked, not the tag, so a hand-built parameter holding a wstring under
  // a numeric tag still reads as its string.
  if (auto* v = Held<std::wstring>(value_)) return *v;
  return def;
}

// On failure out keeps whatever the caller put in it.
bool FlexibleParm::TryGetString(std::wstring& out) const {
  auto* v = Held<std::wstring>(value_);
  if (!v) return false;
  out = *v;
  return true;
}

// Assigning to the any replaces both the held value and its type, so tag and held type stay in
// step.
void FlexibleParm::SetInt8(unsigned key, std::int8_t value) {
  key_ = key;
  tag_ = kInt8;
  value_ = value;
}

void FlexibleParm::SetInt16(unsigned key, std::int16_t value) {
  key_ = key;
  tag_ = kInt16;
  value_ = value;
}

void FlexibleParm::SetInt32(unsigned key, std::int32_t value) {
  key_ = key;
  tag_ = kInt32;
  value_ = value;
}

void FlexibleParm::SetInt64(unsigned key, std::int64_t value) {
  key_ = key;
  tag_ = kInt64;
  value_ = value;
}

void FlexibleParm::SetFloat(unsigned key, float value) {
  key_ = key;
  tag_ = kFloat;
  value_ = value;
}

void FlexibleParm::SetDouble(unsigned key, double value) {
  key_ = key;
  tag_ = kDouble;
  value_ = value;
}

void FlexibleParm::SetString(unsigned key, const std::wstring& value) {
  key_ = key;
  tag_ = kString;
  value_ = value;
}

// The pointer stays valid until this key is removed or the map is cleared, since std::map nodes do
// not move on other inserts.
const FlexibleParm* FlexibleParmMap::Find(unsigned key) const {
  auto it = parms_.find(key);
  return it == parms_.end() ? nullptr : &it->second;
}

int FlexibleParmMap::GetInt(unsigned key, int def) const {
  const FlexibleParm* p = Find(key);
  return p ? p->GetInt(def) : def;
}

double FlexibleParmMap::GetDouble(unsigned key, double def) const {
  const FlexibleParm* p = Find(key);
  return p ? p->GetDouble(def) : def;
}

float FlexibleParmMap::GetFloat(unsigned key, float def) const {
  const FlexibleParm* p = Find(key);
  return p ? p->GetFloat(def) : def;
}

std::wstring FlexibleParmMap::GetString(unsigned key, const std::wstring& def) const {
  const FlexibleParm* p = Find(key);
  return p ? p->GetString(def) : def;
}

bool FlexibleParmMap::TryGetString(unsigned key, std::wstring& out) const {
  const FlexibleParm* p = Find(key);
  return p && p->TryGetString(out);
}

// The map key comes from the parameter itself, so a parameter made with key 7 lands under 7
// whatever the caller intended.
void FlexibleParmMap::Set(const FlexibleParm& parm) { parms_[parm.GetKey()] = parm; }

void FlexibleParmMap::SetString(unsigned key, const std::wstring& value) {
  // operator[] first default-constructs a tag-0 entry when the key is new; SetString then
  // overwrites key, tag and value, so no tag-0 entry is left behind.
  parms_[key].SetString(key, value);
}

void FlexibleParmMap::SetInt8(unsigned key, std::int8_t value) { parms_[key].SetInt8(key, value); }

void FlexibleParmMap::SetInt16(unsigned key, std::int16_t value) {
  parms_[key].SetInt16(key, value);
}

void FlexibleParmMap::SetInt32(unsigned key, std::int32_t value) {
  parms_[key].SetInt32(key, value);
}

void FlexibleParmMap::SetInt64(unsigned key, std::int64_t value) {
  parms_[key].SetInt64(key, value);
}

void FlexibleParmMap::SetFloat(unsigned key, float value) { parms_[key].SetFloat(key, value); }

void FlexibleParmMap::SetDouble(unsigned key, double value) { parms_[key].SetDouble(key, value); }

void FlexibleParmMap::SetFlags(unsigned key, int bits) {
  // Read before writing: operator[] would make the key present.
  const int merged = GetInt(key, 0) | bits;
  // The result is always stored as tag 3. Example: an int16 of 3 with bits 4 becomes an int32 of
  // 7. A key holding a string reads as 0 and is replaced by bits alone.
  parms_[key].SetInt32(key, merged);
}

void AppendFlexibleParms(FlexibleParmMap& map, std::initializer_list<FlexibleParm> parms) {
  for (const FlexibleParm& parm : parms) {
    // Parameters after the first tag-0 one are dropped: {FlexibleInt32(6, 2), FlexibleEnd(),
    // FlexibleInt32(7, 1)} stores only key 6.
    if (parm.GetTag() == FlexibleParm::kEnd) break;
    map.Set(parm);
  }
}

}  // namespace config
