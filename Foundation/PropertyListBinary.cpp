// The binary property-list format: "bplist00", the objects, a table of their offsets and a 32-byte trailer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "Foundation/PropertyList.hpp"
#include "Foundation/PropertyListSupport.hpp"

namespace tarnwick {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
// A shared object may be referenced many times, so the decoded tree can outgrow the input: these bound it.
// Without shared containers a list decodes to at most one object per byte; writers share only scalars.
constexpr std::size_t kDecodedObjectsPerInputByte = 4;
// Together with the factor above, an input of 100 bytes may decode to 4 * 100 + 4096 = 4496
// objects; the slack leaves room for small lists.
constexpr std::size_t kDecodedObjectsSlack = 4096;
constexpr std::size_t kMaxDecodedBytesBeyondInput = 64u << 20;

// Builds the number from its most significant byte, so 01 02 gives 258. n must be at most 8, as
// higher bytes would be shifted out, and the caller must have checked that the bytes exist.
std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Decodes from the top object downwards by recursion. run() checks the trailer and sets the
// limits, object() resolves a reference and guards against cycles and depth, and decode() reads
// the bytes. It keeps a reference to the data, which must outlive the reader.
class BinaryReader {
public:
    explicit BinaryReader(const Bytes& data) : m_data(data) {}

    Result<PlistValue> run() {
        // The smallest possible list has 8 bytes of header, one byte of offset table and 32 of
        // trailer, 41 in all. This check is what makes reading the trailer at fixed positions
        // valid.
        if (m_data.size() < kHeaderSize + 1 + kTrailerSize) return plistReadError("binary property list is truncated");
        if (std::memcmp(m_data.data(), "bplist0", 7) != 0) return plistReadError("not a binary property list");
        const std::uint8_t* t = m_data.data() + m_data.size() - kTrailerSize;
        m_offsetSize = t[6];
        m_refSize = t[7];
        const std::uint64_t count = readBigEndian(t + 8, 8);
        const std::uint64_t top = readBigEndian(t + 16, 8);
        const std::uint64_t tableOffset = readBigEndian(t + 24, 8);
        const std::uint64_t trailerStart = m_data.size() - kTrailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return plistReadError("binary property list has invalid integer sizes");
        if (count == 0 || top >= count) return plistReadError("binary property list has no top object");
        if (tableOffset < kHeaderSize || tableOffset > trailerStart)
            return plistReadError("binary property list offset table is out of range");
        // Dividing avoids the overflow that count * m_offsetSize could have. It also rejects an
        // empty table, since count is at least 1, and bounds the size of m_active by the input.
        if (count > (trailerStart - tableOffset) / m_offsetSize)
            return plistReadError("binary property list object count exceeds its offset table");
        m_count = count;
        m_tableOffset = tableOffset;
        // Objects must lie before the offset table, so this is the end for every later bounds
        // check, not the end of the data.
        m_objectsEnd = tableOffset;
        m_budgetBytes = m_data.size() + kMaxDecodedBytesBeyondInput;
        m_maxObjects = m_data.size() * kDecodedObjectsPerInputByte + kDecodedObjectsSlack;
        m_active.assign(count, false);
        return object(top, 0);
    }

private:
    // The index must be below m_count, which object() has checked, so the table entry itself is in
    // range. An accepted offset has at least one byte before m_objectsEnd, which lets decode()
    // read its marker without another test.
    std::optional<std::uint64_t> offsetOf(std::uint64_t index) const {
        const std::uint64_t off = readBigEndian(m_data.data() + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (off < kHeaderSize || off >= m_objectsEnd) return std::nullopt;
        return off;
    }

    // The first comparison has to hold before the subtraction, or it would wrap around. Written as
    // pos + n the test could itself overflow for a huge n.
    bool available(std::uint64_t pos, std::uint64_t n) const { return pos <= m_objectsEnd && n <= m_objectsEnd - pos; }

    // Charges one object and its bytes against limits for the whole read. Nothing is ever
    // refunded, so a shared object costs again each time it is reached.
    bool spend(std::uint64_t bytes) {
        if (++m_decodedObjects > m_maxObjects || bytes > m_budgetBytes) return false;
        m_budgetBytes -= bytes;
        return true;
    }

    // The length that follows a marker's low nibble: the nibble itself, or an integer object when it is 0xF.
    std::optional<std::uint64_t> length(std::uint8_t nibble, std::uint64_t& pos) const {
        if (nibble != 0xF) return nibble;
        if (!available(pos, 1)) return std::nullopt;
        const std::uint8_t marker = m_data[pos];
        if ((marker >> 4) != 0x1 || (marker & 0xF) > 3) return std::nullopt;
        const std::size_t n = std::size_t(1) << (marker & 0xF);
        if (!available(pos + 1, n)) return std::nullopt;
        const std::uint64_t v = readBigEndian(m_data.data() + pos + 1, n);
        pos += 1 + n;
        return v;
    }

    Result<PlistValue> object(std::uint64_t index, int depth) {
        if (depth > PropertyList::maxDepth) return plistReadError("binary property list nests too deeply");
        if (index >= m_count) return plistReadError("binary property list object reference is out of range");
        // Only objects on the path from the top down to here are marked, so two references to the
        // same object from different places are fine, while a container that reaches itself is
        // refused.
        if (m_active[index]) return plistReadError("binary property list refers to itself");
        const auto start = offsetOf(index);
        if (!start) return plistReadError("binary property list object offset is out of range");
        m_active[index] = true;
        auto result = decode(*start, depth);
        // Cleared on failure too, because decode() returns its errors as values.
        m_active[index] = false;
        return result;
    }

    Result<PlistValue> decode(std::uint64_t pos, int depth) {
        const std::uint8_t marker = m_data[pos];
        const std::uint8_t type = marker >> 4;
        const std::uint8_t nibble = marker & 0xF;
        ++pos;
        switch (type) {
        case 0x0:
            if (!spend(0)) return budgetError();
            if (marker == 0x08) return PlistValue(false);
            if (marker == 0x09) return PlistValue(true);
            return plistReadError("binary property list holds an unsupported object");
        case 0x1: {
            if (nibble > 4) return plistReadError("binary property list integer has an invalid size");
            // The nibble is an exponent: 0x10 holds 1 byte, 0x13 holds 8 and 0x14 holds 16.
            const std::size_t n = std::size_t(1) << nibble;
            if (!available(pos, n) || !spend(0)) return truncatedOrBudget(pos, n);
            if (n == 16) {
                const std::uint64_t high = readBigEndian(m_data.data() + pos, 8);
                const std::uint64_t low = readBigEndian(m_data.data() + pos + 8, 8);
                // A zero upper half means an unsigned value, which covers 2^63 and above. An upper
                // half of all ones is accepted only when the lower half is negative too, so that
                // it is plain sign extension of a 64-bit number.
                if (high == 0) return PlistValue(PlistInteger::fromUnsigned(low));
                if (high == ~std::uint64_t(0) && std::int64_t(low) < 0)
                    return PlistValue(PlistInteger { std::int64_t(low) });
                return plistReadError("binary property list integer is out of range");
            }
            const std::uint64_t v = readBigEndian(m_data.data() + pos, n);
            // Integers narrower than 8 bytes are unsigned; 8 bytes are two's complement.
            return PlistValue(PlistInteger { std::int64_t(v) });
        }
        case 0x2: {
            if (nibble != 2 && nibble != 3) return plistReadError("binary property list real has an invalid size");
            const std::size_t n = std::size_t(1) << nibble;
            if (!available(pos, n) || !spend(0)) return truncatedOrBudget(pos, n);
            const std::uint64_t v = readBigEndian(m_data.data() + pos, n);
            if (n == 4) return PlistValue(double(std::bit_cast<float>(std::uint32_t(v))));
            return PlistValue(std::bit_cast<double>(v));
        }
        case 0x3: {
            if (nibble != 3) return plistReadError("binary property list date has an invalid size");
            if (!available(pos, 8) || !spend(0)) return truncatedOrBudget(pos, 8);
            const double s = std::bit_cast<double>(readBigEndian(m_data.data() + pos, 8));
            // No moment has an infinite or NaN time; such a date would be written back as another one.
            if (!std::isfinite(s)) return plistReadError("binary property list date is not a finite time");
            return PlistValue(Date::fromTimeIntervalSinceReferenceDate(s));
        }
        case 0x4: case 0x5: case 0x6: {
            // Moves pos to the content, so it has to come before the bounds check.
            const auto len = length(nibble, pos);
            if (!len) return plistReadError("binary property list length is malformed");
            const std::uint64_t unit = type == 0x6 ? 2 : 1;
            // The division comes first because *len * unit could wrap: a length of 2^63 in units
            // of 2 bytes would become 0 and pass the second test.
            if (*len > m_objectsEnd / unit || !available(pos, *len * unit)) return plistReadError("binary property list is truncated");
            if (!spend(*len * unit)) return budgetError();
            const std::uint8_t* p = m_data.data() + pos;
            if (type == 0x4) return PlistValue(Bytes(p, p + *len));
            std::string s;
            if (type == 0x5) {
                // Each byte is taken as a code point and encoded again, so a byte of 0x80 or more
                // takes more than one byte in the result and the string stays valid UTF-8.
                for (std::uint64_t i = 0; i < *len; ++i) appendUtf8(s, p[i]);
                return PlistValue(std::move(s));
            }
            for (std::uint64_t i = 0; i < *len; ++i) {
                char32_t c = char16_t(readBigEndian(p + 2 * i, 2));
                // A high surrogate is joined only with a low one right after it: D83D DE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment skips the second
                // half.
                if (c >= 0xD800 && c < 0xDC00 && i + 1 < *len) {
                    const char32_t low = char16_t(readBigEndian(p + 2 * (i + 1), 2));
                    if (low >= 0xDC00 && low < 0xE000) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        ++i;
                    }
                }
                if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // an unpaired surrogate
                appendUtf8(s, c);
            }
            return PlistValue(std::move(s));
        }
        case 0x8: {
            // Here the nibble is the length minus one, not an exponent as with integers: 0x81 is
            // followed by two bytes.
            const std::size_t n = std::size_t(nibble) + 1;
            if (n > 8) return plistReadError("binary property list UID is too long");
            if (!available(pos, n) || !spend(0)) return truncatedOrBudget(pos, n);
            return PlistValue(PlistUid { readBigEndian(m_data.data() + pos, n) });
        }
        case 0xA: case 0xC: case 0xD: {
            const auto len = length(nibble, pos);
            if (!len) return plistReadError("binary property list length is malformed");
            const std::uint64_t refs = type == 0xD ? 2 : 1;
            // A dictionary has two references per entry. As with strings, the division keeps the
            // product in the second test from wrapping.
            if (*len > m_objectsEnd / (refs * m_refSize) || !available(pos, *len * refs * m_refSize))
                return plistReadError("binary property list container count exceeds the data");
            // Charged before the reserve below, so a container that is shared many times runs out
            // of budget before it can claim the memory again.
            if (!spend(*len * sizeof(PlistValue))) return budgetError();
            auto ref = [&](std::uint64_t i) { return readBigEndian(m_data.data() + pos + i * m_refSize, m_refSize); };
            if (type != 0xD) {
                PlistValue::Array items;
                items.reserve(*len);
                for (std::uint64_t i = 0; i < *len; ++i) {
                    auto item = object(ref(i), depth + 1);
                    if (!item) return item;
                    items.push_back(std::move(item).value());
                }
                return PlistValue(std::move(items));
            }
            PlistValue::Dictionary dict;
            for (std::uint64_t i = 0; i < *len; ++i) {
                auto key = object(ref(i), depth + 1);
                if (!key) return key;
                const std::string* name = key->string();
                if (!name) return plistReadError("binary property list dictionary key is not a string");
                // All key references come first and the values follow in the same order: with 2
                // entries, references 0 and 1 are keys, 2 and 3 their values.
                auto value = object(ref(*len + i), depth + 1);
                if (!value) return value;
                // When a key occurs twice the later entry wins.
                dict.insert_or_assign(*name, std::move(value).value());
            }
            return PlistValue(std::move(dict));
        }
        default:
            return plistReadError("binary property list holds an unknown object type");
        }
    }

    Result<PlistValue> budgetError() const { return plistReadError("binary property list expands beyond its limits"); }
    // Callers join both tests in one condition; repeating the bounds test here tells which of them
    // failed.
    Result<PlistValue> truncatedOrBudget(std::uint64_t pos, std::uint64_t n) const {
        if (!available(pos, n)) return plistReadError("binary property list is truncated");
        return budgetError();
    }

    const Bytes& m_data;
    std::uint8_t m_offsetSize { 0 };
    std::uint8_t m_refSize { 0 };
    std::uint64_t m_count { 0 };
    std::uint64_t m_tableOffset { 0 };
    std::uint64_t m_objectsEnd { 0 };
    std::uint64_t m_budgetBytes { 0 };
    std::size_t m_decodedObjects { 0 };
    std::size_t m_maxObjects { 0 };
    std::vector<bool> m_active;  // objects on the current path, to refuse cycles
};

// Returns the smallest of the widths 1, 2, 4 and 8, so 255 takes 1 byte and 65536 takes 4. The
// writer takes the exponent for an integer marker from it, which relies on the width being a power
// of two.
std::size_t bytesFor(std::uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFu) return 4;
    return 8;
}

// Writes the low n bytes of v, highest first; 258 in 2 bytes becomes 01 02. Higher bytes are
// dropped silently, so n must be wide enough.
void appendBigEndian(Bytes& out, std::uint64_t v, std::size_t n) {
    for (std::size_t i = n; i-- > 0;) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Flattens the tree into an object table first (equal strings and scalars shared), so the reference size is
// known before anything is written.
class BinaryWriter {
public:
    // add() numbers the objects, then they are encoded in that order, so entry i of the offset
    // table belongs to object i. The nodes point into root, which must stay unchanged until this
    // returns.
    Result<Bytes> run(const PlistValue& root) {
        auto top = add(root, 0);
        if (!top) return top.error();
        const std::size_t refSize = bytesFor(m_objects.size());
        Bytes out(reinterpret_cast<const std::uint8_t*>("bplist00"), reinterpret_cast<const std::uint8_t*>("bplist00") + 8);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (const auto& node : m_objects) {
            offsets.push_back(out.size());
            encode(out, node, refSize);
        }
        const std::uint64_t tableOffset = out.size();
        // The table starts after the last object, so a width that holds its own offset holds every
        // entry in it.
        const std::size_t offsetSize = bytesFor(tableOffset);
        for (auto off : offsets) appendBigEndian(out, off, offsetSize);
        // Six zero bytes, two sizes and three 8-byte numbers make up the 32 bytes that the reader
        // expects at the end.
        out.insert(out.end(), 6, 0);
        out.push_back(std::uint8_t(offsetSize));
        out.push_back(std::uint8_t(refSize));
        appendBigEndian(out, m_objects.size(), 8);
        appendBigEndian(out, *top, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    // Exactly one of value and key is set, and both are borrowed: value from the tree being
    // written, key from m_strings, whose entries do not move when others are added.
    struct Node {
        const PlistValue* value { nullptr };
        const std::string* key { nullptr };  // a dictionary key, written as a string object
        std::vector<std::uint64_t> children;
    };

    Result<std::uint64_t> addKey(const std::string& key) {
        // The size is the index that the next node will get, so the map entry and the new node
        // agree. Keys and string values share this table; any other value gets a new node for each
        // occurrence.
        auto [it, inserted] = m_strings.try_emplace(key, m_objects.size());
        if (inserted) m_objects.push_back(Node { nullptr, &it->first, {} });
        return it->second;
    }

    Result<std::uint64_t> add(const PlistValue& v, int depth) {
        if (depth > PropertyList::maxDepth) return plistWriteError("property list nests too deeply");
        if (const auto* s = v.string()) return addKey(*s);
        const std::uint64_t index = m_objects.size();
        // The node takes its place before its children are added, so the root is object 0.
        m_objects.push_back(Node { &v, nullptr, {} });
        std::vector<std::uint64_t> children;
        if (const auto* a = v.array()) {
            for (const auto& item : *a) {
                auto c = add(item, depth + 1);
                if (!c) return c;
                children.push_back(*c);
            }
        } else if (const auto* d = v.dictionary()) {
            // Two passes over the same map put all keys before all values, in matching order, as
            // the reader expects. addKey() does not fail, so its result is used without a test.
            for (const auto& [key, _] : *d) {
                auto c = addKey(key);
                children.push_back(*c);
            }
            for (const auto& [_, item] : *d) {
                auto c = add(item, depth + 1);
                if (!c) return c;
                children.push_back(*c);
            }
        }
        // Filled in by index at the end, because adding the children can reallocate m_objects and
        // would leave a reference to the node dangling.
        m_objects[index].children = std::move(children);
        return index;
    }

    static void marker(Bytes& out, std::uint8_t type, std::uint64_t count) {
        // Counts up to 14 fit in the marker; 15 is the sign that an integer follows. For type 5, a
        // count of 14 gives 5E and a count of 300 gives 5F 11 01 2C.
        if (count < 0xF) {
            out.push_back(std::uint8_t((type << 4) | count));
            return;
        }
        out.push_back(std::uint8_t((type << 4) | 0xF));
        const std::size_t n = bytesFor(count);
        out.push_back(std::uint8_t(0x10 | std::countr_zero(n)));
        appendBigEndian(out, count, n);
    }

    static void encode(Bytes& out, const Node& node, std::size_t refSize) {
        // A key node has no value, so key must be tested first. Strings are finished within this
        // block, and below it node.value is set.
        const std::string* text = node.key ? node.key : node.value->string();
        if (text) {
            const bool ascii = std::all_of(text->begin(), text->end(), [](char c) { return (unsigned char)c < 0x80; });
            if (ascii) {
                marker(out, 0x5, text->size());
                out.insert(out.end(), text->begin(), text->end());
                return;
            }
            const std::u16string units = utf16Of(*text);
            // The count is in UTF-16 units, not bytes: "é" has two bytes in UTF-8 but is written
            // as 61 00 E9.
            marker(out, 0x6, units.size());
            for (char16_t u : units) appendBigEndian(out, u, 2);
            return;
        }
        const PlistValue& v = *node.value;
        switch (v.kind()) {
        case PlistValue::Kind::boolean:
            out.push_back(*v.boolean() ? 0x09 : 0x08);
            break;
        case PlistValue::Kind::integer: {
            const PlistInteger i = *v.integer();
            if (i.isUnsignedLarge) {
                // In 8 bytes such a number would be read back as negative, so it takes 16 with a
                // zero upper half.
                out.push_back(0x14);
                appendBigEndian(out, 0, 8);
                appendBigEndian(out, std::uint64_t(i.bits), 8);
            } else if (i.bits < 0) {
                // Negative numbers need all 8 bytes, because the reader takes shorter ones as
                // unsigned: -1 in one byte would come back as 255.
                out.push_back(0x13);
                appendBigEndian(out, std::uint64_t(i.bits), 8);
            } else {
                const std::size_t n = bytesFor(std::uint64_t(i.bits));
                out.push_back(std::uint8_t(0x10 | std::countr_zero(n)));
                appendBigEndian(out, std::uint64_t(i.bits), n);
            }
            break;
        }
        case PlistValue::Kind::real:
            out.push_back(0x23);
            appendBigEndian(out, std::bit_cast<std::uint64_t>(*v.real()), 8);
            break;
        case PlistValue::Kind::date:
            out.push_back(0x33);
            appendBigEndian(out, std::bit_cast<std::uint64_t>(v.date()->timeIntervalSinceReferenceDate()), 8);
            break;
        case PlistValue::Kind::data:
            marker(out, 0x4, v.data()->size());
            out.insert(out.end(), v.data()->begin(), v.data()->end());
            break;
        case PlistValue::Kind::uid: {
            const std::size_t n = bytesFor(v.uid()->value);
            // The low nibble is the width minus one, so the value 300 is written as 81 01 2C.
            out.push_back(std::uint8_t(0x80 | (n - 1)));
            appendBigEndian(out, v.uid()->value, n);
            break;
        }
        case PlistValue::Kind::array:
        case PlistValue::Kind::dictionary: {
            const bool isArray = v.is(PlistValue::Kind::array);
            // The count of a dictionary is its number of pairs, while children holds the keys and
            // values together.
            marker(out, isArray ? 0xA : 0xD, isArray ? node.children.size() : node.children.size() / 2);
            for (auto c : node.children) appendBigEndian(out, c, refSize);
            break;
        }
        case PlistValue::Kind::string:
            break;
        }
    }

    std::vector<Node> m_objects;
    std::map<std::string, std::uint64_t> m_strings;
};

}

// Converts UTF-8 to UTF-16 and does not fail: a malformed sequence, a surrogate or a value above
// 0x10FFFF becomes U+FFFD.
std::u16string utf16Of(const std::string& text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = text[i];
        char32_t c = 0xFFFD;
        // The lead byte tells the length of the sequence; 0 marks a byte that cannot start one,
        // such as a stray continuation byte.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            // One byte is replaced and the scan goes on with the next, so a sequence cut off at
            // the end gives one U+FFFD for each byte left.
            n = 1;
        } else {
            // Keeps the payload bits of the lead byte; each continuation byte adds six more. E2 82
            // AC goes from 0x2 to 0x82 to 0x20AC.
            c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
            for (std::size_t k = 1; k < n; ++k) {
                const unsigned char cont = text[i + k];
                // Setting n to k consumes just the bytes that matched, and the one that broke the
                // sequence is read again as a start: E2 82 41 gives U+FFFD and then "A".
                if ((cont >> 6) != 0x2) { c = 0xFFFD; n = k; break; }
                c = (c << 6) | (cont & 0x3F);
            }
            if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
        }
        i += n;
        if (c >= 0x10000) {
            // Above 0xFFFF the value is split into a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

Result<PlistValue> PropertyList::readBinary(const Bytes& data) { return BinaryReader(data).run(); }

Result<Bytes> PropertyList::writeBinary(const PlistValue& value) { return BinaryWriter().run(value); }

}
