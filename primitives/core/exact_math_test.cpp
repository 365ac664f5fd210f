// The machine-independent functions against correctly rounded values (tools/exact_math_table.py,
// mpmath at 400 bits): telling cases one by one, dense sets by a digest of every result's bits.
#include "primitives/core/exact_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Any name other than sin, cos or exp goes to hypot; y is read only there.
double evaluate(const std::string& name, double x, double y) {
  if (name == "sin") return qor::exact::sin(x);
  if (name == "cos") return qor::exact::cos(x);
  if (name == "exp") return qor::exact::exp(x);
  return qor::exact::hypot(x, y);
}

// Compares raw bits rather than values, so that -0.0 and 0.0 count as different and a result off
// by one ulp fails.
uint64_t bits_of(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The cases cover zeros of both signs, tiny arguments where the result equals x, 2^19 where
// reduce_angle switches to reduce_large, the largest finite double, the smallest subnormal, exp at
// both of its cutoffs, and hypot on operands near overflow and in the subnormal range.
TEST(ExactMath, TellingCasesAreCorrectlyRounded) {
  struct Case {
    const char* name;
    double x, y, want;
  };
  // clang-format off
  const Case cases[] = {
      {"sin", 0x0.0p+0, 0.0, 0x0.0p+0},
      {"sin", -0x0.0p+0, 0.0, -0x0.0p+0},
      {"sin", 0x1.56e1fc2f8f359p-997, 0.0, 0x1.56e1fc2f8f359p-997},
      {"sin", -0x1.79ca10c924223p-67, 0.0, -0x1.79ca10c924223p-67},
      {"sin", 0x1.0000000000000p-26, 0.0, 0x1.0000000000000p-26},
      {"sin", 0x1.0000000000000p+0, 0.0, 0x1.aed548f090ceep-1},
      {"sin", 0x1.8000000000000p+1, 0.0, 0x1.210386db6d55bp-3},
      {"sin", 0x1.e848000000000p+19, 0.0, -0x1.6664b2568d867p-2},
      {"sin", 0x1.0000000000000p+19, 0.0, 0x1.57481ec90fde3p-3},
      {"sin", 0x1.0f0cf064dd592p+73, 0.0, -0x1.b453ab76bf397p-1},
      {"sin", -0x1.0f0cf064dd592p+73, 0.0, 0x1.b453ab76bf397p-1},
      {"sin", 0x1.7e43c8800759cp+996, 0.0, -0x1.a2c16b010e385p-1},
      {"sin", 0x1.fffffffffffffp+1023, 0.0, 0x1.452fc98b34e97p-8},
      {"sin", 0x0.0000000000001p-1022, 0.0, 0x0.0000000000001p-1022},
      {"cos", 0x0.0p+0, 0.0, 0x1.0000000000000p+0},
      {"cos", 0x1.56e1fc2f8f359p-997, 0.0, 0x1.0000000000000p+0},
      {"cos", 0x1.0000000000000p+0, 0.0, 0x1.14a280fb5068cp-1},
      {"cos", 0x1.e848000000000p+19, 0.0, 0x1.df9df9906d32cp-1},
      {"cos", 0x1.0f0cf064dd592p+73, 0.0, 0x1.0be2cef01c8f4p-1},
      {"cos", 0x1.7e43c8800759cp+996, 0.0, -0x1.2699022adc4c1p-1},
      {"cos", 0x1.fffffffffffffp+1023, 0.0, -0x1.fffe62ecfab75p-1},
      {"sin", 0x1.921fb54442d18p+0, 0.0, 0x1.0000000000000p+0},
      {"sin", 0x1.921fb54442d18p+1, 0.0, 0x1.1a62633145c07p-53},
      {"sin", 0x1.2d97c7f3321d2p+2, 0.0, -0x1.0000000000000p+0},
      {"sin", 0x1.921fb54442d18p+2, 0.0, -0x1.1a62633145c07p-52},
      {"sin", 0x1.3a28c59d5433bp+7, 0.0, 0x1.1b19140c0c0d5p-50},
      {"sin", 0x1.7f7ede5c889d6p+20, 0.0, 0x1.0000000000000p+0},
      {"sin", 0x1.921fb54442d18p+30, 0.0, -0x1.1a62633145c03p-24},
      {"cos", 0x1.921fb54442d18p+0, 0.0, 0x1.1a62633145c07p-54},
      {"cos", 0x1.921fb54442d18p+1, 0.0, -0x1.0000000000000p+0},
      {"cos", 0x1.2d97c7f3321d2p+2, 0.0, -0x1.a79394c9e8a0ap-53},
      {"cos", 0x1.921fb54442d18p+2, 0.0, 0x1.0000000000000p+0},
      {"cos", 0x1.3a28c59d5433bp+7, 0.0, 0x1.0000000000000p+0},
      {"cos", 0x1.7f7ede5c889d6p+20, 0.0, -0x1.09ec71f8f063bp-34},
      {"cos", 0x1.921fb54442d18p+30, 0.0, 0x1.fffffffffffedp-1},
      {"sin", 0x1.6ac5b262ca1ffp+849, 0.0, 0x1.0000000000000p+0},
      {"exp", 0x0.0p+0, 0.0, 0x1.0000000000000p+0},
      {"exp", -0x0.0p+0, 0.0, 0x1.0000000000000p+0},
      {"exp", 0x1.0000000000000p+0, 0.0, 0x1.5bf0a8b145769p+1},
      {"exp", -0x1.0000000000000p+0, 0.0, 0x1.78b56362cef38p-2},
      {"exp", 0x1.79ca10c924223p-67, 0.0, 0x1.0000000000000p+0},
      {"exp", 0x1.62e42fefa39efp+9, 0.0, 0x1.fffffffffff2ap+1023},
      {"exp", 0x1.62e3d70a3d70ap+9, 0.0, 0x1.fe9ce5c4c52b4p+1023},
      {"exp", -0x1.6200000000000p+9, 0.0, 0x1.7c8ab2288c9abp-1022},
      {"exp", -0x1.7480000000000p+9, 0.0, 0x0.0000000000001p-1022},
      {"exp", -0x1.7500000000000p+9, 0.0, 0x0.0p+0},
      {"exp", 0x1.6300000000000p+9, 0.0, HUGE_VAL},
      {"exp", 0x1.62e42fefa39efp-2, 0.0, 0x1.6a09e667f3bccp+0},
      {"hypot", 0x1.8000000000000p+1, 0x1.0000000000000p+2, 0x1.4000000000000p+2},
      {"hypot", 0x0.0p+0, -0x0.0p+0, 0x0.0p+0},
      {"hypot", 0x1.1ccf385ebc8a0p+1023, 0x1.1ccf385ebc8a0p+1023, 0x1.92c80954c51f5p+1023},
      {"hypot", 0x0.730d67819e8d2p-1022, 0x0.730d67819e8d2p-1022, 0x0.a2b56762b0afdp-1022},
      {"hypot", 0x1.0000000000000p+0, 0x1.79ca10c924223p-67, 0x1.0000000000000p+0},
      {"hypot", -0x1.4000000000000p+2, 0x1.8000000000000p+3, 0x1.a000000000000p+3},
      {"hypot", 0x1.4e718d7d7625ap+664, 0x1.aeed606b4f03dp+632, 0x1.4e718d7d7625ap+664},
      {"hypot", 0x1.0000000000000p-1022, 0x1.0000000000000p-1022, 0x1.6a09e667f3bcdp-1022},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(bits_of(evaluate(c.name, c.x, c.y)), bits_of(c.want))
        << c.name << "(" << std::hexfloat << c.x << ", " << c.y
        << ") = " << evaluate(c.name, c.x, c.y) << ", want " << c.want;
  // Infinities give NaN for sin and cos. exp(-inf) takes the x < -745.13 branch and returns 0.
  // hypot(NaN, -inf) is infinity because its isinf test runs before its isnan test.
  EXPECT_TRUE(std::isnan(qor::exact::sin(HUGE_VAL)));
  EXPECT_TRUE(std::isnan(qor::exact::cos(-HUGE_VAL)));
  EXPECT_TRUE(std::isnan(qor::exact::exp(NAN)));
  EXPECT_EQ(qor::exact::exp(-HUGE_VAL), 0.0);
  EXPECT_EQ(qor::exact::hypot(NAN, -HUGE_VAL), HUGE_VAL);
  EXPECT_TRUE(std::isnan(qor::exact::hypot(NAN, 1.0)));
}

// FNV-1a over the little-endian bytes of each result.
uint64_t digest(const std::vector<double>& values) {
  // The hash depends on the order of the values, so a set built in another order, or one changed
  // bit in any result, gives a different digest.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (double value : values) {
    const uint64_t bits = bits_of(value);
    for (int byte = 0; byte < 8; ++byte)
      hash = (hash ^ ((bits >> (8 * byte)) & 0xff)) * 0x100000001b3ull;
  }
  return hash;
}

// An unknown label yields an empty vector, whose digest is just the starting value, so a
// misspelled label fails the comparison instead of passing.
std::vector<double> dense_set(const std::string& label) {
  std::vector<double> xs;
  if (label == "angles") {  // every hundredth of a degree, as the rotations form their radians
    // The steps divide by 100, then by 180, then multiply by pi. Writing this as i * pi / 18000
    // would round differently and change the inputs, and with them the expected digest.
    for (int i = 0; i < 36000; ++i)
      xs.push_back(i / 100.0 / 180.0 * std::numbers::pi);
  } else if (label == "line20000") {
    // From -10 to 9.999 in steps of 0.001.
    for (int i = 0; i < 20000; ++i)
      xs.push_back((i - 10000) / 1000.0);
  } else if (label == "line140000") {
    // From -700 to 699.99 in steps of 0.01, which stays inside both of exp's cutoffs, so every
    // result is a finite normal number.
    for (int i = 0; i < 140000; ++i)
      xs.push_back((i - 70000) / 100.0);
  } else if (label == "spread") {  // mantissas and exponents across the range
    // The mantissa is 1 + (37 i mod 4096) / 4096 and the exponent is i mod 1200 - 200, covering
    // -200 to 999. For example, i = 1 gives (1 + 37/4096) 2^-199. Exponents of 19 and up go
    // through reduce_large.
    for (int i = 0; i < 8192; ++i)
      xs.push_back(std::ldexp(1.0 + (i * 37 % 4096) / 4096.0, i % 1200 - 200));
  }
  return xs;
}

TEST(ExactMath, DenseSetsGiveTheCorrectlyRoundedBits) {
  struct Set {
    const char* name;
    const char* label;
    uint64_t want;
  };
  // clang-format off
  const Set sets[] = {
      {"sin", "angles", 0x1ff654c91de45bcdull},
      {"cos", "angles", 0xcbca7d2333563e13ull},
      {"sin", "line20000", 0xeae9c8d65468d948ull},
      {"cos", "line20000", 0xe57a68814318ea9dull},
      {"sin", "spread", 0x2340e260e6b77d01ull},
      {"cos", "spread", 0x9348163cc51e2ac3ull},
      {"exp", "line140000", 0x8514559ec8a2ab78ull},
  };
  // clang-format on
  for (const Set& set : sets) {
    std::vector<double> results;
    for (double x : dense_set(set.label))
      results.push_back(evaluate(set.name, x, 0.0));
    // The label is printed with the name so that a failure shows which of the seven pairs broke.
    EXPECT_EQ(digest(results), set.want) << set.name << " over " << set.label;
  }
  std::vector<double> hypotenuses;
  // A grid of x = (i mod 1000 - 500) / 7 and y = (i / 1000 - 50) / 3. It includes x = 0 (i = 500)
  // and y = 0 (i from 50000 to 50999), where hypot returns the other magnitude early.
  for (int i = 0; i < 100000; ++i)
    hypotenuses.push_back(qor::exact::hypot((i % 1000 - 500) / 7.0, (i / 1000 - 50) / 3.0));
  EXPECT_EQ(digest(hypotenuses), 0x63dd1caa8678c57eull);
}

}  // namespace
