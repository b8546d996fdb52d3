/*
 * Tests the typed parameter value, which carries a key, a type tag and a value. The getters
 * convert between numeric types and return the caller's default when the tag and the held type
 * disagree. A string is returned whatever the tag says. FlexibleParmMap keeps one parameter per
 * key. SetFlags merges bits as an int. AppendFlexibleParms reads a list only up to its first end
 * marker. The numeric conversion helpers are tested on their own, because their out-of-range guard
 * does not show through the 32-bit getters.
 */
#include "config/FlexibleParm.h"
#include "config/NumericConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace config;

namespace {

// Defaults that no case produces as a real conversion, so a match proves the getter fell back.
constexpr int kIntDef = -77;
constexpr double kDoubleDef = -0.5;
constexpr float kFloatDef = -0.25f;
const std::wstring kStringDef = L"<def>";

// One parameter and what each getter should return. asString equal to kStringDef means no string
// is held.
struct GetterCase {
  const char* name;
  FlexibleParm parm;
  int asInt;
  double asDouble;  // NaN: expect NaN
  float asFloat;
  std::wstring asString;
};

// Each helper stores its value under key 1 with the setter for its type. Their tags, 1 to 6 and 8,
// are checked in a later test.
FlexibleParm Int8(std::int8_t v) {
  FlexibleParm p;
  p.SetInt8(1, v);
  return p;
}
FlexibleParm Int16(std::int16_t v) {
  FlexibleParm p;
  p.SetInt16(1, v);
  return p;
}
FlexibleParm Int32(std::int32_t v) {
  FlexibleParm p;
  p.SetInt32(1, v);
  return p;
}
FlexibleParm Int64(std::int64_t v) {
  FlexibleParm p;
  p.SetInt64(1, v);
  return p;
}
FlexibleParm Float(float v) {
  FlexibleParm p;
  p.SetFloat(1, v);
  return p;
}
FlexibleParm Double(double v) {
  FlexibleParm p;
  p.SetDouble(1, v);
  return p;
}
FlexibleParm String(const std::wstring& v) {
  FlexibleParm p;
  p.SetString(1, v);
  return p;
}

// Integer reads keep the low 32 bits: 2^32 + 5 gives 5, 0x180000000 gives INT32_MIN, and 3e9 gives
// 3e9 - 2^32 = -1294967296. Doubles with no int64 value (NaN, infinity, ±1e19) give 0. Narrowing
// 1e300 to float gives infinity.
TEST(FlexibleParm, GettersFollowTheTypeRules) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float finf = std::numeric_limits<float>::infinity();
  const std::vector<GetterCase> cases = {
      {"int8 sign-extended", Int8(-5), -5, -5.0, -5.0f, kStringDef},
      {"int16 sign-extended", Int16(-300), -300, -300.0, -300.0f, kStringDef},
      {"int32 min", Int32(INT32_MIN), INT32_MIN, double(INT32_MIN), float(INT32_MIN), kStringDef},
      {"int64 keeps its low 32 bits", Int64((std::int64_t{1} << 32) + 5), 5, 4294967301.0,
       4294967301.0f, kStringDef},
      {"int64 low half with the top bit set", Int64(0x180000000LL), INT32_MIN, 6442450944.0,
       6442450944.0f, kStringDef},
      {"float truncates toward zero", Float(2.9f), 2, double(2.9f), 2.9f, kStringDef},
      {"negative float truncates toward zero", Float(-2.9f), -2, double(-2.9f), -2.9f, kStringDef},
      {"double beyond int32 gives the low 32 bits", Double(3e9), -1294967296, 3e9, 3e9f,
       kStringDef},
      {"NaN gives 0", Double(nan), 0, nan, std::numeric_limits<float>::quiet_NaN(), kStringDef},
      {"infinity gives 0", Double(inf), 0, inf, finf, kStringDef},
      {"beyond int64 gives 0", Double(1e19), 0, 1e19, 1e19f, kStringDef},
      {"below int64 gives 0", Double(-1e19), 0, -1e19, -1e19f, kStringDef},
      {"float of a huge double saturates", Double(1e300), 0, 1e300, finf, kStringDef},
      {"string", String(L"abc"), kIntDef, kDoubleDef, kFloatDef, L"abc"},
      {"end of list", FlexibleEnd(), kIntDef, kDoubleDef, kFloatDef, kStringDef},
      // Tag and held type disagree: the value counts as absent for numbers.
      {"tag 3 holding an int64", FlexibleParm(1, 3, std::int64_t{5}), kIntDef, kDoubleDef,
       kFloatDef, kStringDef},
      {"tag 1 holding a plain char", FlexibleParm(1, 1, 'a'), kIntDef, kDoubleDef, kFloatDef,
       kStringDef},
      {"tag 7 is never a number", FlexibleParm(1, 7, std::int32_t{5}), kIntDef, kDoubleDef,
       kFloatDef, kStringDef},
      {"tag 8 holding an int", FlexibleParm(1, 8, std::int32_t{5}), kIntDef, kDoubleDef, kFloatDef,
       kStringDef},
      // A string is returned whatever the tag claims.
      {"tag 3 holding a string", FlexibleParm(1, 3, std::wstring(L"s")), kIntDef, kDoubleDef,
       kFloatDef, L"s"},
  };
  // TryGetString must succeed only for the string cases, and it must not touch out otherwise.
  for (const GetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.parm.GetInt(kIntDef), c.asInt);
    if (std::isnan(c.asDouble)) {
      EXPECT_TRUE(std::isnan(c.parm.GetDouble(kDoubleDef)));
      EXPECT_TRUE(std::isnan(c.parm.GetFloat(kFloatDef)));
    } else {
      EXPECT_EQ(c.parm.GetDouble(kDoubleDef), c.asDouble);
      EXPECT_EQ(c.parm.GetFloat(kFloatDef), c.asFloat);
    }
    EXPECT_EQ(c.parm.GetString(kStringDef), c.asString);
    std::wstring out = L"untouched";
    EXPECT_EQ(c.parm.TryGetString(out), c.asString != kStringDef);
    EXPECT_EQ(out, c.asString != kStringDef ? c.asString : L"untouched");
  }
}

// x86 turns every unrepresentable double into INT64_MIN, whose low 32 bits
// are 0, so the getters above cannot tell whether the guard is there.
TEST(NumericConvert, DoublesWithoutAnInt64ValueGiveZero) {
  // 2^63 is just past INT64_MAX and gives 0. -2^63 is exactly INT64_MIN, so it converts.
  // Truncation goes toward zero: -2.9 gives -2. NarrowToFloat turns out-of-range magnitudes into
  // infinity of the same sign.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    std::int64_t out;
  } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {inf, 0},
      {-inf, 0},
      {9223372036854775808.0, 0},  // 2^63
      {-9223372036854775808.0, INT64_MIN},
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {-2.9, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(numconv::TruncateToInt64(c.in), c.out);
  }
  EXPECT_EQ(numconv::NarrowToFloat(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(numconv::NarrowToFloat(-1e300), -std::numeric_limits<float>::infinity());
}

// The setters tag int8 to double as 1 to 6 and strings as 8. FlexibleInt32 and FlexibleFloat set
// the same tags, 3 and 5. FlexibleEnd has key 0, tag 0 and an empty value.
TEST(FlexibleParm, SettersAndConvenienceTypesSetKeyTagAndValue) {
  EXPECT_EQ(Int8(1).GetTag(), 1);
  EXPECT_EQ(Int16(1).GetTag(), 2);
  EXPECT_EQ(Int32(1).GetTag(), 3);
  EXPECT_EQ(Int64(1).GetTag(), 4);
  EXPECT_EQ(Float(1).GetTag(), 5);
  EXPECT_EQ(Double(1).GetTag(), 6);
  EXPECT_EQ(String(L"").GetTag(), 8);

  const FlexibleInt32 i(7, 42);
  EXPECT_EQ(i.GetKey(), 7u);
  EXPECT_EQ(i.GetTag(), 3);
  EXPECT_EQ(i.GetInt(0), 42);
  const FlexibleFloat f(9, 0.5f);
  EXPECT_EQ(f.GetKey(), 9u);
  EXPECT_EQ(f.GetTag(), 5);
  EXPECT_EQ(f.GetFloat(0), 0.5f);
  const FlexibleEnd e;
  EXPECT_EQ(e.GetKey(), 0u);
  EXPECT_EQ(e.GetTag(), 0);
  EXPECT_TRUE(e.GetValue().empty());
}

// A missing key gives each getter's default. TryGetString fails both on a missing key and on a key
// holding a number, and leaves out unchanged in both cases.
TEST(FlexibleParmMap, AbsentKeysGiveTheDefault) {
  FlexibleParmMap map;
  map.SetInt32(1, 5);
  EXPECT_EQ(map.GetInt(2, kIntDef), kIntDef);
  EXPECT_EQ(map.GetDouble(2, kDoubleDef), kDoubleDef);
  EXPECT_EQ(map.GetFloat(2, kFloatDef), kFloatDef);
  EXPECT_EQ(map.GetString(2, kStringDef), kStringDef);
  std::wstring out = L"untouched";
  EXPECT_FALSE(map.TryGetString(2, out));
  EXPECT_FALSE(map.TryGetString(1, out));  // present, but not a string
  EXPECT_EQ(out, L"untouched");
  EXPECT_EQ(map.GetInt(1, kIntDef), 5);
}

// Set replaces by key whatever the old type was. After an int is replaced by a string, GetInt
// falls back to the default. Remove returns how many entries it erased: 1, then 0.
TEST(FlexibleParmMap, SetReplacesUnderTheParametersOwnKey) {
  FlexibleParmMap map;
  map.Set(FlexibleInt32(4, 1));
  map.SetString(4, L"text");
  ASSERT_EQ(map.Size(), 1u);
  EXPECT_EQ(map.Find(4)->GetTag(), 8);
  EXPECT_EQ(map.GetInt(4, kIntDef), kIntDef);
  EXPECT_EQ(map.GetString(4, L""), L"text");

  map.SetInt16(5, -2);
  map.SetInt8(6, -3);
  EXPECT_EQ(map.Find(5)->GetKey(), 5u);
  EXPECT_EQ(map.Find(5)->GetTag(), 2);
  EXPECT_EQ(map.Find(6)->GetTag(), 1);
  EXPECT_EQ(map.GetInt(6, 0), -3);

  EXPECT_EQ(map.Remove(4), 1u);
  EXPECT_EQ(map.Remove(4), 0u);
  EXPECT_FALSE(map.Has(4));
}

// SetFlags reads the current value as an int, ORs in the bits and writes an int32 (tag 3). A float
// 3.7 reads as 3, so adding 4 gives 7. A string reads as nothing, so it starts from 0.
TEST(FlexibleParmMap, SetFlagsOrsIntoTheCurrentValueAsAnInt) {
  FlexibleParmMap map;
  map.SetFlags(6, 0x10);
  EXPECT_EQ(map.Find(6)->GetTag(), 3);
  EXPECT_EQ(map.GetInt(6, 0), 0x10);
  map.SetFlags(6, 0x1);
  EXPECT_EQ(map.GetInt(6, 0), 0x11);

  map.SetFloat(7, 3.7f);  // reads as 3
  map.SetFlags(7, 4);
  EXPECT_EQ(map.Find(7)->GetTag(), 3);
  EXPECT_EQ(map.GetInt(7, 0), 7);

  map.SetString(8, L"x");  // no int: starts from 0
  map.SetFlags(8, 2);
  EXPECT_EQ(map.GetInt(8, 0), 2);
}

// The variadic and braced forms behave the same: a repeated key keeps its last value, and
// everything after the first FlexibleEnd is ignored.
TEST(FlexibleParmList, LaterKeyWinsAndTheListEndsAtTheFirstEnd) {
  FlexibleParmMap map;
  AppendFlexibleParms(map, FlexibleInt32(1, 10), FlexibleFloat(2, 0.5f), FlexibleInt32(1, 11),
                      FlexibleEnd(), FlexibleInt32(3, 99));
  EXPECT_EQ(map.Size(), 2u);
  EXPECT_EQ(map.GetInt(1, 0), 11);
  EXPECT_EQ(map.GetFloat(2, 0), 0.5f);
  EXPECT_FALSE(map.Has(3));

  FlexibleParmMap braced;
  AppendFlexibleParms(braced, {FlexibleInt32(5, 1), FlexibleEnd(), FlexibleInt32(6, 1)});
  EXPECT_TRUE(braced.Has(5));
  EXPECT_FALSE(braced.Has(6));
}

}  // namespace
