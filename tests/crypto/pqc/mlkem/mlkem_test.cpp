/*
 * Tests the three ML-KEM parameter sets through one typed suite. It covers known answers from a
 * JSON vector file, implicit rejection, agreement between the portable and AVX2 builds, the random
 * entry points, the key checks and the byte conversions. The vector file is loaded once, and each
 * scheme reads the object named by set_name. The derand entry points take fixed seeds so outputs
 * can be compared byte for byte. The random ones are checked only for round trips and for
 * differing outputs.
 */
#include "crypto/pqc/mlkem/kem.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/cpu.hpp"

#include "tests/support/hex.hpp"
#include "tests/support/mini_json.hpp"

namespace {

using namespace tesvi_crypto::pqc::mlkem;
using tesvi_crypto::pqc::Build;
using tesvi_test::Json;
using tesvi_test::unhex;
using Bytes = std::vector<uint8_t>;

template <class T>
Bytes bytes_of(const T& item) {
    // Works for any key or ciphertext type with a bytes member that holds its encoding.
    return Bytes(item.bytes.begin(), item.bytes.end());
}

// The builds this processor runs: the AVX2 one too where it has AVX2.
std::vector<Build> builds() {
    // Portable is always run; AVX2 is added only when the processor reports it.
    std::vector<Build> out{Build::Portable};
    if (tesvi::cpu::has_avx2()) out.push_back(Build::Avx2);
    return out;
}

std::string build_name(Build b) {
    // Used only in trace and failure messages.
    return b == Build::Avx2 ? "avx2 build" : "portable build";
}

const Json& vectors() {
    // Static, so the file is parsed once and shared by all three schemes and every test.
    static const Json j = Json::load(TESVI_VECTORS_DIR "/pqc/mlkem.json");
    return j;
}

// Only declared here, so a scheme without one of the specializations below fails to link.
template <class S>
const char* set_name();
template <>
const char* set_name<MlKem512>() {
    return "ML-KEM-512";
}
template <>
const char* set_name<MlKem768>() {
    return "ML-KEM-768";
}
template <>
const char* set_name<MlKem1024>() {
    return "ML-KEM-1024";
}

template <class S>
class MlKemTest : public ::testing::Test {
  protected:
    using PublicKey = typename S::PublicKey;
    using SecretKey = typename S::SecretKey;
    using Ciphertext = typename S::Ciphertext;

    // Selects the object named after the scheme from the shared vector file.
    static const Json& set() { return vectors()[set_name<S>()]; }

    template <class T>
    static T parse(const std::string& hex) {
        // When the conversion fails, the error text from from_bytes is attached to the failed
        // expectation.
        auto r = T::from_bytes(unhex(hex));
        EXPECT_TRUE(r.has_value()) << r.error();
        return *r;
    }
};

using Schemes = ::testing::Types<MlKem512, MlKem768, MlKem1024>;
TYPED_TEST_SUITE(MlKemTest, Schemes);

TYPED_TEST(MlKemTest, KnownAnswersOnEveryBuild) {
    using S = TypeParam;
    const auto& cases = this->set()["cases"].items;
    ASSERT_FALSE(cases.empty());
    for (Build build : builds()) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(build_name(build) + ", case " + std::to_string(i));
            const Json& c = cases[i];
            Bytes d_z = unhex(c["d"].text);
            const Bytes z = unhex(c["z"].text);
            // The vector stores d and z apart. keypair_derand takes them joined as one 64-byte
            // seed, d first.
            d_z.insert(d_z.end(), z.begin(), z.end());
            // These size checks guard the fixed-extent spans built from the two buffers below.
            ASSERT_EQ(d_z.size(), 64u);
            const Bytes m = unhex(c["m"].text);
            ASSERT_EQ(m.size(), 32u);

            const auto kp = S::keypair_derand(std::span<const uint8_t, 64>(d_z.data(), 64), build);
            EXPECT_EQ(bytes_of(kp.public_key), unhex(c["ek"].text));
            EXPECT_EQ(bytes_of(kp.secret_key), unhex(c["dk"].text));
            // Freshly derived keys must pass both checks.
            EXPECT_TRUE(S::check_encapsulation_key(kp.public_key, build));
            EXPECT_TRUE(S::check_decapsulation_key(kp.secret_key));

            const auto enc = S::encapsulate_derand(
                kp.public_key, std::span<const uint8_t, 32>(m.data(), 32), build);
            EXPECT_EQ(bytes_of(enc.ciphertext), unhex(c["ct"].text));
            EXPECT_EQ(Bytes(enc.shared_secret.begin(), enc.shared_secret.end()),
                      unhex(c["ss"].text));

            // Decapsulation from the published bytes, not from our own outputs.
            const auto ct = this->template parse<typename TestFixture::Ciphertext>(c["ct"].text);
            const auto sk = this->template parse<typename TestFixture::SecretKey>(c["dk"].text);
            const SharedSecret ss = S::decapsulate(ct, sk, build);
            EXPECT_EQ(Bytes(ss.begin(), ss.end()), unhex(c["ss"].text));
        }
    }
}

TYPED_TEST(MlKemTest, ImplicitRejectionGivesJOfZAndCiphertextOnEveryBuild) {
    using S = TypeParam;
    const Json& rej = this->set()["implicit_rejection"];
    // The rejection entry names, by index, the case whose decapsulation key is used; at() throws
    // if the index is out of range.
    const Json& c = this->set()["cases"].items.at(rej["case"].u64());
    const auto sk = this->template parse<typename TestFixture::SecretKey>(c["dk"].text);
    const auto ct = this->template parse<typename TestFixture::Ciphertext>(rej["ct"].text);
    for (Build build : builds()) {
        SCOPED_TRACE(build_name(build));
        const SharedSecret ss = S::decapsulate(ct, sk, build);
        EXPECT_EQ(Bytes(ss.begin(), ss.end()), unhex(rej["ss"].text));
        // The rejection secret must also differ from the honest secret of the same case.
        EXPECT_NE(Bytes(ss.begin(), ss.end()), unhex(c["ss"].text));
    }
}

// Both builds over many seeds and messages: the same keys, ciphertexts and
// secrets, and the same answer to damaged and to random ciphertexts.
TYPED_TEST(MlKemTest, BuildsAgreeOnRandomInputsAndDamagedCiphertexts) {
    using S = TypeParam;
    if (!tesvi::cpu::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    // The fixed seed keeps runs repeatable, and adding the public-key length gives each scheme its
    // own inputs.
    std::mt19937_64 rng(7 + S::P::PUBLICKEYBYTES);
    auto fill = [&](auto& bytes) {
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    };
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        uint8_t d_z[64], m[32];
        fill(d_z);
        fill(m);
        // The same 64-byte seed must give identical keys on both builds.
        const auto kp = S::keypair_derand(d_z, Build::Portable);
        const auto kv = S::keypair_derand(d_z, Build::Avx2);
        ASSERT_EQ(kp.public_key.bytes, kv.public_key.bytes);
        ASSERT_EQ(kp.secret_key.bytes, kv.secret_key.bytes);
        EXPECT_TRUE(S::check_encapsulation_key(kp.public_key, Build::Portable));
        EXPECT_TRUE(S::check_encapsulation_key(kp.public_key, Build::Avx2));
        EXPECT_TRUE(S::check_decapsulation_key(kp.secret_key));

        const auto ep = S::encapsulate_derand(kp.public_key, m, Build::Portable);
        const auto ev = S::encapsulate_derand(kp.public_key, m, Build::Avx2);
        ASSERT_EQ(ep.ciphertext.bytes, ev.ciphertext.bytes);
        ASSERT_EQ(ep.shared_secret, ev.shared_secret);
        // Crosses builds: the AVX2 build must recover the secret from the portable build's
        // ciphertext.
        EXPECT_EQ(S::decapsulate(ep.ciphertext, kp.secret_key, Build::Avx2), ep.shared_secret);

        auto damaged = ep.ciphertext;
        // Flips one random bit in one random byte.
        damaged.bytes[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        typename S::Ciphertext noise;
        fill(noise.bytes);
        // For a one-bit change and for random bytes, both builds must agree on the implicitly
        // rejected secret, and it must not be the honest one.
        for (const auto& ct : {damaged, noise}) {
            const SharedSecret sp = S::decapsulate(ct, kp.secret_key, Build::Portable);
            EXPECT_EQ(sp, S::decapsulate(ct, kp.secret_key, Build::Avx2));
            EXPECT_NE(sp, ep.shared_secret);
        }
    }
}

TYPED_TEST(MlKemTest, RandomEntryPointsRoundTrip) {
    using S = TypeParam;
    const auto a = S::keypair();
    const auto b = S::keypair();
    EXPECT_NE(a.public_key.bytes, b.public_key.bytes);
    EXPECT_NE(a.secret_key.bytes, b.secret_key.bytes);

    const auto e1 = S::encapsulate(a.public_key);
    const auto e2 = S::encapsulate(a.public_key);
    // Encapsulation draws fresh randomness on each call, so two ciphertexts and secrets for one
    // key differ.
    EXPECT_NE(e1.ciphertext.bytes, e2.ciphertext.bytes);
    EXPECT_NE(e1.shared_secret, e2.shared_secret);
    EXPECT_EQ(S::decapsulate(e1.ciphertext, a.secret_key), e1.shared_secret);
    EXPECT_EQ(S::decapsulate(e2.ciphertext, a.secret_key), e2.shared_secret);

    // Under another key the ciphertext is rejected implicitly: a different,
    // but repeatable, secret.
    const SharedSecret foreign = S::decapsulate(e1.ciphertext, b.secret_key);
    EXPECT_NE(foreign, e1.shared_secret);
    // Decapsulating again gives the same foreign secret, so the rejection depends only on the key
    // and the ciphertext.
    EXPECT_EQ(S::decapsulate(e1.ciphertext, b.secret_key), foreign);

    // A change in the last byte (the compressed v) is caught as well as one in the first.
    for (size_t pos : {size_t{0}, S::P::CIPHERTEXTBYTES - 1}) {
        auto ct = e1.ciphertext;
        ct.bytes[pos] ^= 0x80;
        EXPECT_NE(S::decapsulate(ct, a.secret_key), e1.shared_secret) << "byte " << pos;
    }
}

// Every twelve-bit value in each half of three-byte pairs at the start, the
// end and the borders of the entries of the vector, on every build: refused
// exactly from q on. The 32 bytes of the seed after the vector are not
// coefficients.
TYPED_TEST(MlKemTest, EncapsulationKeyCheckRefusesEveryCoefficientFromQ) {
    using S = TypeParam;
    // Only the first seed byte is set and the rest are zero.
    const uint8_t d_z[64] = {9};
    const auto pk = S::keypair_derand(d_z).public_key;
    // Each three bytes hold two 12-bit coefficients. These offsets are the first pair of the
    // vector, the last of its first polynomial, the first of its second and the last of the
    // vector.
    const size_t pairs[] = {0, POLYBYTES - 3, POLYBYTES, S::P::POLYVECBYTES - 3};
    for (Build build : builds()) {
        for (size_t pair : pairs) {
            for (unsigned half : {0u, 1u}) {
                for (uint32_t v = 0; v < 4096; ++v) {
                    auto key = pk;
                    // The three bytes are read little-endian as one 24-bit value.
                    uint32_t packed = key.bytes[pair] | key.bytes[pair + 1] << 8 |
                                      uint32_t{key.bytes[pair + 2]} << 16;
                    // Half 0 replaces bits 0 to 11 and half 1 replaces bits 12 to 23. For example,
                    // v = 0xABC with half 1 turns 0x000123 into 0xABC123.
                    packed = (packed & ~(0xFFFu << 12 * half)) | v << 12 * half;
                    for (size_t b = 0; b < 3; ++b) key.bytes[pair + b] = uint8_t(packed >> 8 * b);
                    // Every value below Q must pass and every value from Q up must fail. ASSERT
                    // stops at the first miss rather than reporting up to 4096 failures.
                    ASSERT_EQ(S::check_encapsulation_key(key, build), v < uint32_t(Q))
                        << build_name(build) << ", pair at " << pair << ", half " << half
                        << ", value " << v;
                }
            }
        }
        auto seed = pk;
        // The seed bytes after the vector still pass when set to 0xFF, since they are not read as
        // coefficients.
        std::fill(seed.bytes.begin() + S::P::POLYVECBYTES, seed.bytes.end(), 0xFF);
        EXPECT_TRUE(S::check_encapsulation_key(seed, build)) << build_name(build);
    }
}

// The hash check covers the copy of ek and of H(ek) in dk, and only those.
TYPED_TEST(MlKemTest, DecapsulationKeyCheckComparesTheStoredHash) {
    using S = TypeParam;
    using P = typename S::P;
    const uint8_t d_z[64] = {10};
    const auto sk = S::keypair_derand(d_z).secret_key;
    // ek is where dk's copy of the encapsulation key starts and h is where its hash starts. The
    // SYMBYTES bytes after h end the hash.
    const size_t ek = P::INDCPA_SECRETKEYBYTES, h = ek + P::PUBLICKEYBYTES;
    const struct {
        size_t pos;
        bool passes;
    } cases[] = {{0, true},
                 {ek - 1, true},
                 {ek, false},
                 {h - 1, false},
                 {h, false},
                 {h + SYMBYTES - 1, false},
                 {h + SYMBYTES, true},
                 {P::SECRETKEYBYTES - 1, true}};
    for (const auto& c : cases) {
        auto changed = sk;
        // Flips the top bit of one byte. Bytes before ek and from h + SYMBYTES on lie outside the
        // checked region and pass, while those from ek to the end of the hash fail.
        changed.bytes[c.pos] ^= 0x80;
        EXPECT_EQ(S::check_decapsulation_key(changed), c.passes) << "byte " << c.pos;
    }
}

TYPED_TEST(MlKemTest, ByteConversionsAcceptOnlyTheExactLength) {
    struct Item {
        const char* name;
        size_t length;
        std::string (*convert)(const Bytes&);  // "" on success, else the error
    };
    using F = TestFixture;
    const Item items[] = {
        {"PublicKey", TypeParam::P::PUBLICKEYBYTES,
         [](const Bytes& b) {
             auto r = F::PublicKey::from_bytes(b);
             // A success must also keep the input bytes unchanged, or "bytes changed" is reported.
             return r ? (bytes_of(*r) == b ? std::string() : "bytes changed") : r.error();
         }},
        {"SecretKey", TypeParam::P::SECRETKEYBYTES,
         [](const Bytes& b) {
             auto r = F::SecretKey::from_bytes(b);
             return r ? (bytes_of(*r) == b ? std::string() : "bytes changed") : r.error();
         }},
        {"Ciphertext", TypeParam::P::CIPHERTEXTBYTES,
         [](const Bytes& b) {
             auto r = F::Ciphertext::from_bytes(b);
             return r ? (bytes_of(*r) == b ? std::string() : "bytes changed") : r.error();
         }},
    };
    for (const Item& item : items) {
        Bytes exact(item.length);
        // A varying pattern rather than a constant, so a reordered or shifted copy shows up as
        // "bytes changed".
        for (size_t i = 0; i < exact.size(); ++i) exact[i] = uint8_t(i * 31 + 7);
        EXPECT_EQ(item.convert(exact), "") << item.name;
        // Tries empty input, one byte short, one byte over and 1600 bytes. The error text must
        // name the type, the expected length and the given one.
        for (size_t n : {size_t{0}, item.length - 1, item.length + 1, size_t{1568} + 32}) {
            const std::string want = std::string("error: ") + item.name + " expected " +
                                     std::to_string(item.length) + " bytes, got " +
                                     std::to_string(n);
            EXPECT_EQ(item.convert(Bytes(n, 0xAB)), want);
        }
    }
}

}  // namespace
