/*
 * Tests the ML-KEM wrapper at each of the three security levels: key generation, encapsulation and
 * decapsulation, and the serialized forms of keys and ciphertexts. Each serialized form starts
 * with a one-byte level marker (1, 3 or 5); a ciphertext then carries a 32-byte integrity tag
 * before its body. The readers are checked for the order of their refusals (empty input, missing
 * tag bytes, unknown marker, wrong length, then the key checks) and for the exact error text.
 * Decapsulation must refuse any changed ciphertext byte, a ciphertext made for another key, and a
 * key and ciphertext of different levels.
 */
#include "crypto/kem.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hash/sha3.hpp"

namespace {

using namespace tesvi_crypto::kem;
using tesvi_crypto::error::CryptoError;
using Bytes = std::vector<uint8_t>;

// One security level with its marker byte and the full serialized lengths, marker and tag
// included.
struct LevelCase {
    KemLevel level;
    uint8_t marker;
    size_t public_key, secret_key, ciphertext;  // serialized lengths
};

// Each length is the raw length plus the marker, and for a ciphertext also the 32-byte tag: 801 =
// 1 + 32 + 768 at level 1.
const LevelCase LEVELS[] = {
    {KemLevel::Level1, 1, 801, 1633, 801},
    {KemLevel::Level3, 3, 1185, 2401, 1121},
    {KemLevel::Level5, 5, 1569, 3169, 1601},
};

class KemLevels : public ::testing::TestWithParam<LevelCase> {};
// Each TEST_P below runs once for every entry of LEVELS.
INSTANTIATE_TEST_SUITE_P(AllLevels, KemLevels, ::testing::ValuesIn(LEVELS));

TEST_P(KemLevels, SerializedFormsRoundTrip) {
    const LevelCase& c = GetParam();
    const auto [pk, sk] = keygen_with_level(c.level);
    const auto [ct, ss] = encapsulate(pk);
    EXPECT_EQ(pk.level, c.level);
    EXPECT_EQ(sk.level, c.level);
    EXPECT_EQ(ct.level, c.level);

    const Bytes pk_bytes = pk.to_bytes(), sk_bytes = sk.to_bytes(), ct_bytes = ct.to_bytes();
    ASSERT_EQ(pk_bytes.size(), c.public_key);
    ASSERT_EQ(sk_bytes.size(), c.secret_key);
    ASSERT_EQ(ct_bytes.size(), c.ciphertext);
    // The first byte of each serialized form is the level marker.
    for (const Bytes* b : {&pk_bytes, &sk_bytes, &ct_bytes}) EXPECT_EQ((*b)[0], c.marker);

    EXPECT_EQ(PublicKey::from_serialized(pk_bytes).value(), pk);
    EXPECT_EQ(SecretKey::from_serialized(sk_bytes).value(), sk);
    EXPECT_EQ(Ciphertext::from_serialized(ct_bytes).value(), ct);

    // The tag sits between the marker and the ciphertext bytes, and is
    // SHA3-256 over marker || shared secret || ciphertext bytes.
    const Bytes tag(ct_bytes.begin() + 1, ct_bytes.begin() + 33);
    const Bytes body(ct_bytes.begin() + 33, ct_bytes.end());
    EXPECT_EQ(tag, Bytes(ct.tag.begin(), ct.tag.end()));
    EXPECT_EQ(body, Bytes(ct.body().begin(), ct.body().end()));
    // Rebuilds marker || shared secret || body, the input the tag must be the SHA3-256 hash of.
    Bytes tagged{c.marker};
    tagged.insert(tagged.end(), ss.begin(), ss.end());
    tagged.insert(tagged.end(), body.begin(), body.end());
    const auto expected_tag = tesvi_crypto::hash::sha3_256(tagged);
    EXPECT_EQ(tag, Bytes(expected_tag.begin(), expected_tag.end()));
}

TEST_P(KemLevels, DecapsulationRecoversTheSecret) {
    const auto [pk, sk] = keygen_with_level(GetParam().level);
    const auto first = encapsulate(pk);
    const auto second = encapsulate(pk);
    // Two encapsulations to the same key must give different ciphertexts and secrets.
    EXPECT_NE(first.ciphertext, second.ciphertext);
    EXPECT_NE(first.shared_secret, second.shared_secret);
    for (const auto* e : {&first, &second}) {
        const auto ss = decapsulate(sk, e->ciphertext);
        ASSERT_TRUE(ss.has_value()) << ss.error().message();
        EXPECT_EQ(*ss, e->shared_secret);
    }
}

TEST_P(KemLevels, EveryChangedCiphertextByteFailsTheIntegrityCheck) {
    const auto [pk, sk] = keygen_with_level(GetParam().level);
    const Bytes ct_bytes = encapsulate(pk).ciphertext.to_bytes();
    // Starts at 1 so the marker stays valid and from_serialized still accepts the bytes; every tag
    // byte and body byte is then changed in turn.
    for (size_t pos = 1; pos < ct_bytes.size(); ++pos) {
        Bytes damaged = ct_bytes;
        // Flipping the lowest bit is enough to change the byte while keeping the length.
        damaged[pos] ^= 0x01;
        const auto ss = decapsulate(sk, Ciphertext::from_serialized(damaged).value());
        ASSERT_FALSE(ss.has_value()) << "byte " << pos;
        EXPECT_TRUE(ss.error().is<CryptoError::IntegrityCheckFailed>()) << "byte " << pos;
    }

    // A well-formed ciphertext made for another key of the same level.
    const auto other = keygen_with_level(GetParam().level);
    // The ciphertext is well formed and of the right level, so only the tag check can refuse it.
    const auto ss = decapsulate(sk, encapsulate(other.public_key).ciphertext);
    ASSERT_FALSE(ss.has_value());
    EXPECT_EQ(ss.error().message(), "ciphertext integrity check failed");
}

TEST(Kem, MismatchedLevelsAreRefusedBeforeDecapsulating) {
    const auto level1 = keygen_with_level(KemLevel::Level1);
    const auto level3 = keygen_with_level(KemLevel::Level3);
    // A level-1 ciphertext given to a level-3 secret key is refused with a key-material error, not
    // an integrity failure.
    const auto ss = decapsulate(level3.secret_key, encapsulate(level1.public_key).ciphertext);
    ASSERT_FALSE(ss.has_value());
    EXPECT_EQ(ss.error().message(),
              "invalid key material: key and ciphertext security levels do not match");
}

// A level-1 public key and a level-1 ciphertext have the same serialized
// length; only the reader tells them apart, and the tag catches the mix-up.
TEST(Kem, PublicKeyReadAsCiphertextFailsTheIntegrityCheck) {
    const auto [pk, sk] = keygen_with_level(KemLevel::Level1);
    // Both are 801 bytes at level 1, so the ciphertext reader accepts the public key's bytes.
    const auto ct = Ciphertext::from_serialized(pk.to_bytes());
    ASSERT_TRUE(ct.has_value()) << ct.error().message();
    const auto ss = decapsulate(sk, *ct);
    ASSERT_FALSE(ss.has_value());
    EXPECT_TRUE(ss.error().is<CryptoError::IntegrityCheckFailed>());
}

enum class Reader { PublicKey, SecretKey, Ciphertext };

// The display text of the reader's error, or "" when it accepts the bytes.
std::string read(Reader reader, const Bytes& data) {
    // A reader's result converts to true when it accepted the bytes, giving the empty string.
    auto text = [](const auto& r) { return r ? std::string() : r.error().message(); };
    switch (reader) {
        case Reader::PublicKey:
            return text(PublicKey::from_serialized(data));
        case Reader::SecretKey:
            return text(SecretKey::from_serialized(data));
        case Reader::Ciphertext:
            return text(Ciphertext::from_serialized(data));
    }
    // Reached only for a value outside the three enumerators.
    return "unknown reader";
}

// Builds total bytes of fill with the marker in the first byte; with total 0 the result stays
// empty.
Bytes with_marker(uint8_t marker, size_t total, uint8_t fill = 0x5A) {
    Bytes b(total, fill);
    if (total > 0) b[0] = marker;
    return b;
}

// The cases show the order: with_marker(0, 32) has a bad marker but is refused for its missing tag
// bytes, and with_marker(3, 2401) passes every length check and is refused only by the secret
// key's hash check.
TEST(Kem, ReadersCheckEmptinessTagMarkerThenLength) {
    struct Case {
        Reader reader;
        Bytes data;
        const char* message;  // after "invalid key material: "; "" for accepted
    };
    const Case cases[] = {
        {Reader::PublicKey, {}, "serialized public key is empty"},
        {Reader::SecretKey, {}, "serialized secret key is empty"},
        {Reader::Ciphertext, {}, "serialized ciphertext is empty"},
        {Reader::Ciphertext, with_marker(1, 1),
         "serialized ciphertext is missing integrity tag bytes"},
        {Reader::Ciphertext, with_marker(0, 32),
         "serialized ciphertext is missing integrity tag bytes"},
        {Reader::Ciphertext, with_marker(1, 33), "error: Ciphertext expected 768 bytes, got 0"},
        {Reader::Ciphertext, with_marker(2, 33), "unknown ML-KEM security level marker"},
        {Reader::PublicKey, with_marker(3, 101), "error: PublicKey expected 1184 bytes, got 100"},
        {Reader::PublicKey, with_marker(1, 1), "error: PublicKey expected 800 bytes, got 0"},
        {Reader::SecretKey, with_marker(5, 3170), "error: SecretKey expected 3168 bytes, got 3169"},
        {Reader::SecretKey, with_marker(1, 1632), "error: SecretKey expected 1632 bytes, got 1631"},
        {Reader::Ciphertext, with_marker(3, 801), "error: Ciphertext expected 1088 bytes, got 768"},
        {Reader::Ciphertext, with_marker(5, 1601), ""},
        {Reader::PublicKey, with_marker(5, 1569), ""},
        {Reader::SecretKey, with_marker(3, 2401), "secret key hash does not match its public key"},
    };
    // The expected text is the common prefix plus the case's message, or empty when the case is
    // accepted.
    for (const Case& c : cases) {
        const std::string want =
            *c.message ? std::string("invalid key material: ") + c.message : std::string();
        EXPECT_EQ(read(c.reader, c.data), want)
            << "reader " << int(c.reader) << ", " << c.data.size() << " bytes";
    }

    // A marker other than 1, 3, 5 is refused whatever the length.
    for (uint8_t marker : {0, 2, 4, 6, 255}) {
        for (Reader reader : {Reader::PublicKey, Reader::SecretKey, Reader::Ciphertext}) {
            // 33 is marker plus tag, 801 and 1601 are valid ciphertext lengths at levels 1 and 5,
            // so the length would pass and only the marker refuses.
            for (size_t total : {size_t{33}, size_t{801}, size_t{1601}}) {
                EXPECT_EQ(read(reader, with_marker(marker, total)),
                          "invalid key material: unknown ML-KEM security level marker")
                    << "marker " << int(marker);
            }
        }
    }
}

// Sets coefficient i of the public key's vector in a serialized public key:
// twelve bits a coefficient, two in three bytes, least significant first.
Bytes with_coefficient(Bytes key, size_t i, uint16_t value) {
    // Skips the marker, then finds the three bytes that hold coefficients i and i + 1 for even i;
    // for i = 511 that is byte 766.
    uint8_t* pair = key.data() + 1 + 3 * (i / 2);
    if (i % 2 == 0) {
        // An even coefficient takes all of the first byte and the low nibble of the middle byte,
        // keeping the middle byte's high nibble, which belongs to the odd coefficient.
        pair[0] = static_cast<uint8_t>(value);
        pair[1] = static_cast<uint8_t>((pair[1] & 0xF0) | value >> 8);
    } else {
        // An odd coefficient takes the middle byte's high nibble and all of the last byte.
        pair[1] = static_cast<uint8_t>((pair[1] & 0x0F) | (value & 0x0F) << 4);
        pair[2] = static_cast<uint8_t>(value >> 4);
    }
    return key;
}

Bytes with_flipped_byte(Bytes data, size_t pos) {
    data[pos] ^= 0x01;
    return data;
}

// Keys from key generation pass; a public key with a coefficient of q or more
// fails the modulus check, a secret key whose H(ek) is not the hash of its ek
// the hash check. Both come after the length check.
TEST_P(KemLevels, ReadersRefuseKeysThatFailTheKeyChecks) {
    const LevelCase& c = GetParam();
    const auto [pk, sk] = keygen_with_level(c.level);
    const Bytes pk_bytes = pk.to_bytes(), sk_bytes = sk.to_bytes();
    // At level 1: (801 - 1 - 32) * 2 / 3 - 1 = 768 * 2 / 3 - 1 = 511, the last of 512 coefficients
    // stored before the 32 trailing seed bytes.
    const size_t last = (c.public_key - 1 - 32) * 2 / 3 - 1;  // the vector's last coefficient
    // Serialized secret key is marker, dk_PKE, ek, H(ek), z; at level 1 (1633 - 97) / 2 + 1 = 769,
    // right after the marker and 768 bytes of dk_PKE.
    const size_t ek = (c.secret_key - 1 - 64 - 32) / 2 + 1;   // ek's offset in the secret key
    // At level 1, 1633 - 64 = 1569, the 32 bytes of H(ek) before the 32 bytes of z.
    const size_t hash = c.secret_key - 64;                    // H(ek)'s offset
    const std::string modulus = "invalid key material: public key coefficient out of range";
    const std::string mismatch =
        "invalid key material: secret key hash does not match its public key";
    struct Case {
        const char* what;
        Reader reader;
        Bytes data;
        std::string message;  // "" for accepted
    };
    // q - 1 passes while q and 4095 fail, at the last, next-to-last and first coefficient, so both
    // even and odd packing positions are checked.
    const Case cases[] = {
        {"public key from keygen", Reader::PublicKey, pk_bytes, ""},
        {"secret key from keygen", Reader::SecretKey, sk_bytes, ""},
        {"public key of 0xff bytes", Reader::PublicKey, with_marker(c.marker, c.public_key, 0xFF),
         modulus},
        {"last coefficient q - 1", Reader::PublicKey, with_coefficient(pk_bytes, last, 3328), ""},
        {"last coefficient q", Reader::PublicKey, with_coefficient(pk_bytes, last, 3329), modulus},
        {"last coefficient 4095", Reader::PublicKey, with_coefficient(pk_bytes, last, 4095),
         modulus},
        {"next to last coefficient q", Reader::PublicKey,
         with_coefficient(pk_bytes, last - 1, 3329), modulus},
        {"first coefficient 4095", Reader::PublicKey, with_coefficient(pk_bytes, 0, 4095), modulus},
        {"changed first byte of H(ek)", Reader::SecretKey, with_flipped_byte(sk_bytes, hash),
         mismatch},
        {"changed last byte of H(ek)", Reader::SecretKey, with_flipped_byte(sk_bytes, hash + 31),
         mismatch},
        {"changed ek in the secret key", Reader::SecretKey, with_flipped_byte(sk_bytes, ek),
         mismatch},
        {"public key of 0xff bytes, one short", Reader::PublicKey,
         with_marker(c.marker, c.public_key - 1, 0xFF),
         "invalid key material: error: PublicKey expected " + std::to_string(c.public_key - 1) +
             " bytes, got " + std::to_string(c.public_key - 2)},
    };
    // Each case reads its bytes with the named reader and compares the full error text.
    for (const Case& k : cases) EXPECT_EQ(read(k.reader, k.data), k.message) << k.what;

    // The readers of raw bytes check the same.
    EXPECT_EQ(PublicKey::from_bytes(c.level, Bytes(c.public_key - 1, 0xFF)).error().message(),
              modulus);
    // Without the marker every offset moves down by one, so hash - 1 is H(ek)'s first byte in the
    // raw secret key.
    const Bytes sk_body(sk_bytes.begin() + 1, sk_bytes.end());
    EXPECT_EQ(
        SecretKey::from_bytes(c.level, with_flipped_byte(sk_body, hash - 1)).error().message(),
        mismatch);
}

// Flipping the marker of a level-1 ciphertext to 3 reads the body against
// level 3's length.
TEST(Kem, ChangedMarkerGivesTheOtherLevelsLengthError) {
    const auto [pk, sk] = keygen_with_level(KemLevel::Level1);
    Bytes ct = encapsulate(pk).ciphertext.to_bytes();
    // A level-1 ciphertext body is 768 bytes, so marker 3 makes the reader expect level 3's 1088
    // and report 768.
    ct[0] = 3;
    EXPECT_EQ(read(Reader::Ciphertext, ct),
              "invalid key material: error: Ciphertext expected 1088 bytes, got 768");
}

TEST(Kem, RawBytesReadersTakeExactlyTheLevelsLength) {
    // The raw ciphertext reader takes its tag as a separate argument.
    const Tag tag{};
    for (const LevelCase& c : LEVELS) {
        const LevelSizes n = sizes(c.level);
        EXPECT_EQ(n.public_key + 1, c.public_key);
        EXPECT_EQ(n.secret_key + 1, c.secret_key);
        // The raw ciphertext length excludes both the marker and the 32-byte tag, hence 33.
        EXPECT_EQ(n.ciphertext + 33, c.ciphertext);
        // A public key of exactly the raw length is accepted, while one byte more or less is
        // refused with the expected and actual lengths.
        EXPECT_TRUE(PublicKey::from_bytes(c.level, Bytes(n.public_key)).has_value());
        EXPECT_EQ(SecretKey::from_bytes(c.level, Bytes(n.secret_key + 1)).error().message(),
                  "invalid key material: error: SecretKey expected " +
                      std::to_string(n.secret_key) + " bytes, got " +
                      std::to_string(n.secret_key + 1));
        EXPECT_EQ(Ciphertext::from_bytes(c.level, Bytes(n.ciphertext - 1), tag).error().message(),
                  "invalid key material: error: Ciphertext expected " +
                      std::to_string(n.ciphertext) + " bytes, got " +
                      std::to_string(n.ciphertext - 1));
    }
}

}  // namespace
