// Fit texts that are no UTF-8, pasted or opened: Western names written in Windows-1252 or
// Latin-1 come back in their own letters whatever code page of the Latin script the detector
// guesses for them, texts of other code pages are read in theirs, and the import's notes say
// which character set a text was read as.

#include "service/port/port.h"
#include "service/port/text.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

// The UTF-8 text in another character set (through the system's converter).
std::string encoded(const std::string& utf8, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no converter to ") + charset);
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const auto rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("\"" + utf8 + "\" has no form in " + charset);
    out.resize(out.size() - outLeft);
    return out;
}

std::string fitText(const std::string& name) { return "[Rifter, " + name + "]\n\nDamage Control II\n"; }

// Parts of Western European names, each as its language spells it.
const char* const kNameParts[] = {
    "Ñoño", "español", "Peña", "Núñez", "Muñoz", "Ibáñez", "Martínez", "José", "María", "Ángel", "Óscar",
    "Íñigo", "Álvaro", "Jesús", "Begoña", "Müller", "Jürgen", "Größe", "Straße", "Björn", "Köln", "Schröder",
    "Günther", "Françoise", "Hélène", "Lefèvre", "Noël", "Zoë", "Chloé", "Gaëlle", "Jérôme", "Benoît", "Cœur",
    "Œuvre", "Ærø", "Søren", "Øystein", "Bjørn", "Ödegård", "Åsa", "Malmö", "Göteborg", "Mäkinen",
    "Jääskeläinen", "Guðmundsdóttir", "Þór", "Björk", "Ásgeir", "João", "Gonçalves", "São", "Conceição",
    "Antônio", "Luís", "Niccolò", "Città", "Perché", "Tòfol", "Martí", "Núria", "Sinéad", "Seán", "Dúnlaing",
    "crème", "brûlée", "déjà", "naïve", "café", "piñata", "jalapeño", "smörgåsbord", "Señor", "Frère", "Raúl",
    "Inês", "Estêvão", "Zürich", "Bärbel", "Jörg", "Kierkegaard", "Pujol", "Jacques", "O’Brien", "d’Artagnan", "Paral·lel",
};
// What may stand between the parts.
const char* const kJoins[] = {" ", " ", " ", "-", "’", " « ", " » ", ", ", " – ", " — ", " & ", " · "};

std::string upper(const std::string& utf8) {
    // Latin-1's capitals are 0x20 below their small letters (ß and ÿ aside): enough for these names.
    std::u32string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c = b;
        std::size_t length = 1;
        if (b >= 0xC0) {
            c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            length = 2;
        }
        if (b >= 0xE0) {
            c = ((b & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
            length = 3;
        }
        if (c >= 'a' && c <= 'z') c -= 0x20;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20;
        else if (c == 0x0153 || c == 0x0161 || c == 0x017E) c -= 1;
        wide += c;
        i += length;
    }
    std::string out;
    for (char32_t c : wide) appendUtf8(out, c);
    return out;
}

TEST(TextCharset, WesternNamesComeBackInTheirOwnLettersWhateverTheDetectorGuesses) {
    // Names the detector takes for Baltic, Central European or DOS text on their own.
    // And names whose bytes hold a well-formed UTF-8 character by chance, fewer than their broken
    // parts or as many: "É’" (0xC9 0x92) reads as U+0252, "í’Œ" as U+D48C.
    for (const char* name : {"Ñoño español", "Niño", "Peña", "Björk Guðmundsdóttir", "Zoë Brontë", "Søren",
                             "JOSÉ’GONÇALVES", "Martí’Œuvre Núñez", "CAFÉ’S JOSÉ"}) {
        for (const char* charset : {"WINDOWS-1252", "ISO-8859-1"}) {
            SCOPED_TRACE(std::string(name) + " in " + charset);
            if (std::string_view(charset) == "ISO-8859-1" && std::string_view(name).find("’") != std::string_view::npos)
                continue;  // Latin-1 has no such apostrophe
            const auto decoded = Port::decodeBytes(encoded(fitText(name), charset));
            EXPECT_EQ(decoded.text, fitText(name));
            EXPECT_EQ(decoded.charset, "WINDOWS-1252");
        }
    }
}

// Whatever Western names a text holds, in any letter case and between whatever signs, read in
// Windows-1252 they are read in it. Seeded (ALTRIX_TEST_SEED replays a run).
TEST(TextCharset, AnyWesternNameReadsBackAsWritten) {
    const std::uint32_t seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 1000; ++round) {
        std::string name = kNameParts[random() % std::size(kNameParts)];
        for (int parts = static_cast<int>(random() % 3); parts > 0; --parts)
            name += std::string(kJoins[random() % std::size(kJoins)]) + kNameParts[random() % std::size(kNameParts)];
        if (random() % 5 == 0) name = upper(name);
        if (random() % 8 == 0) name = (random() % 2 ? "¿" : "¡") + name + (random() % 2 ? "?" : "!");
        // Several fits in one text at times: the detector sees more of it.
        std::string text = fitText(name);
        if (random() % 4 == 0) text += "\n" + fitText(kNameParts[random() % std::size(kNameParts)]);
        const auto bytes = encoded(text, "WINDOWS-1252");
        // Bytes that are well-formed UTF-8 are read as UTF-8 (an accented capital and the
        // apostrophe after it, "Í’", make U+0352): there is nothing else to read them as.
        if (bytes != text && port::isValidUtf8(bytes)) continue;
        const bool ascii = bytes == text;
        const auto decoded = Port::decodeBytes(bytes);
        ASSERT_EQ(decoded.text, text) << "round " << round << ": " << name;
        ASSERT_EQ(decoded.charset, ascii ? "" : "WINDOWS-1252") << "round " << round << ": " << name;
    }
}

// Text of another script's code page stays in that code page's letters, though most of its
// bytes stand for letters in Windows-1252 too.
TEST(TextCharset, TextsOfOtherCodePagesAreReadInTheirs) {
    const struct {
        const char* text;
        const char* charset;
        const char* detected;  // as the note names it
    } cases[] = {
        {"Zażółć gęślą jaźń", "WINDOWS-1250", "WINDOWS-1250"},
        {"Příliš žluťoučký kůň", "ISO-8859-2", "ISO-8859-2"},
        {"Árvíztűrő tükörfúrógép", "ISO-8859-2", "ISO-8859-2"},
        {"Jānis Bērziņš", "ISO-8859-13", "ISO-8859-13"},
        {"İstanbul Çağlayan", "ISO-8859-9", "ISO-8859-9"},
        {"Съешь же ещё этих мягких французских булок", "WINDOWS-1251", "WINDOWS-1251"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + c.charset);
        const auto decoded = Port::decodeBytes(encoded(fitText(c.text), c.charset));
        EXPECT_EQ(decoded.text, fitText(c.text));
        EXPECT_EQ(decoded.charset, c.detected);
    }
    // UTF-8, whole or with a few broken parts, is read as UTF-8.
    EXPECT_EQ(Port::decodeBytes(fitText("Ñoño")).charset, "");
    EXPECT_EQ(Port::decodeBytes(fitText("Ñoño \xff")).charset, "");
}

TEST(TextCharset, SingleByteLatinCodePages) {
    for (const char* name : {"ISO-8859-1", "iso-8859-10", "ISO-8859-13", "WINDOWS-1250", "Windows-1257", "IBM852",
                             "MAC-CENTRALEUROPE", "VISCII"})
        EXPECT_TRUE(port::isSingleByteLatinCharset(name)) << name;
    for (const char* name : {"", "UTF-8", "ASCII", "WINDOWS-1251", "ISO-8859-7", "KOI8-R", "SHIFT_JIS", "UTF-16"})
        EXPECT_FALSE(port::isSingleByteLatinCharset(name)) << name;
}

class TextCharsetNotes : public test::PortGameDataTest {
protected:
    test::TempDir dir;
};

// The import's notes name the character set a text that is no UTF-8 was read as; a UTF-8 text
// has no such note.
TEST_F(TextCharsetNotes, TheNotesSayWhichCharacterSetTheTextWasReadAs) {
    const struct {
        std::string name;
        const char* charset;  // none: UTF-8
        const char* note;
    } cases[] = {
        {"Ñoño español", "WINDOWS-1252", "The text is not UTF-8: it was read as Windows-1252"},
        {"Ñoño español", "ISO-8859-1", "The text is not UTF-8: it was read as Windows-1252"},
        {"Zażółć gęślą jaźń", "WINDOWS-1250", "The text is not UTF-8: it was read as Windows-1250"},
        {"Ñoño español", nullptr, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " in " + (c.charset ? c.charset : "UTF-8"));
        const auto bytes = c.charset ? encoded(fitText(c.name), c.charset) : fitText(c.name);

        auto pasted = Port::importFitFromBuffer(bytes);
        ASSERT_EQ(pasted.fits.size(), 1u) << pasted.notes;
        EXPECT_EQ(pasted.fits[0]->name, c.name);
        EXPECT_EQ(pasted.notes, c.note ? c.note : "");

        const auto path = dir / ("fits" + std::to_string(++n) + ".txt");
        std::ofstream(path, std::ios::binary) << bytes;
        auto opened = Port::importFitFromFiles({path});
        ASSERT_TRUE(opened.ok) << opened.message;
        ASSERT_EQ(opened.saved.size(), 1u);
        EXPECT_EQ(opened.saved[0].name, c.name);
        EXPECT_EQ(opened.notes, c.note ? path.filename().string() + ": " + c.note : "");
    }
}

}  // namespace
}  // namespace altrix::service
