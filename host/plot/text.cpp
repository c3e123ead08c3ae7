// DXF text as the driver's stroke font can show it. The font holds the
// printable ASCII characters; a set bit 7 draws a character overlined and
// codes below 0x20 are symbols, so neither may slip through by accident.
#include <cctype>
#include <cstdlib>
#include <string>

#include "host/plot/plot.h"

namespace vuv::plot {

namespace {

// Latin-1 letters 0xC0..0xFF without their accents.
const char latin1_fold[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";

// Cyrillic 0x410..0x44F written in Latin letters, upper case then lower.
const char* const cyrillic[64] = {
    "A", "B", "V", "G", "D", "E", "Zh", "Z", "I", "J", "K", "L", "M", "N", "O", "P",
    "R", "S", "T", "U", "F", "Kh", "C", "Ch", "Sh", "Shch", "\"", "Y", "'", "E", "Yu", "Ya",
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "j", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "kh", "c", "ch", "sh", "shch", "\"", "y", "'", "e", "yu", "ya"};

// Each code point comes back as zero or more printable ASCII characters, so no result carries bit
// 7 or a symbol code. The loss is not reported here; the caller notes it from the code point.
std::string fold(unsigned cp) {
    // Tested ahead of the control codes, which vanish: a tab must still part two words.
    if (cp == '\t') return " ";
    if (cp >= 0x20 && cp < 0x7F) return std::string(1, static_cast<char>(cp));
    if (cp < 0x20 || cp == 0x7F) return "";
    if (cp >= 0xC0 && cp <= 0xFF) return std::string(1, latin1_fold[cp - 0xC0]);
    // One letter may become several characters: 0x416 is entry 6, "Zh".
    if (cp >= 0x410 && cp <= 0x44F) return cyrillic[cp - 0x410];
    // 0x401 and 0x451 lie outside the table's unbroken run.
    if (cp == 0x401) return "E";
    if (cp == 0x451) return "e";
    switch (cp) {
    case 0xA0: return " ";
    case 0xB0: return "o";      // degree
    case 0xB1: return "+-";
    case 0xB2: return "2";
    case 0xB3: return "3";
    case 0xB5: return "u";      // micro
    case 0xD7: return "x";
    case 0x2205:
    case 0x2300: return "O";    // diameter
    case 0x2126:
    case 0x3A9: return "Ohm";
    case 0x2013:
    case 0x2014: return "-";
    case 0x2018:
    case 0x2019: return "'";
    case 0x201C:
    case 0x201D: return "\"";
    default: return "?";
    }
}

// One code point from UTF-8 at s[i]; a byte that does not start a valid
// sequence is taken as Latin-1, as older drawings write it.
unsigned next_code_point(const std::string& s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte calls for. 0x80..0xC1 begin no sequence and
    // count as 0, which makes them Latin-1.
    const int extra = b0 >= 0xF0 && b0 < 0xF8 ? 3 : b0 >= 0xE0 && b0 < 0xF0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : 0;
    unsigned cp = b0 & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
        // A sequence cut short or broken uses up its first byte only, so the bytes after it are
        // read afresh.
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        // Six bits from each byte: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 = 0xE9, which folds
        // to "e".
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += extra + 1;
    // With no continuation bytes the mask has cut into the value ('A', 0x41, would be 1), so the
    // byte itself is returned.
    return extra == 0 ? b0 : cp;
}

} // namespace

std::string driver_text(const std::string& raw, bool mtext, unsigned* lost, char nbsp) {
    unsigned dropped = 0;
    std::string out;
    bool overline = false;
    auto folded = [&](unsigned cp) {
        if (cp != '\t' && (cp < 0x20 || cp >= 0x7F)) dropped |= text_folded;
        return fold(cp);
    };
    // Overlining is added here, after folding, since folding takes bit 7 for a non-ASCII code. A
    // line break stays a plain '\n' for the caller to find.
    auto put = [&](const std::string& t) {
        for (char c : t) {
            if (c == '\n') {
                out += c;
                continue;
            }
            out += overline ? static_cast<char>(static_cast<unsigned char>(c) | 0x80) : c;
        }
    };
    size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        // Read in TEXT and MTEXT alike. A "%%" that ends the string has no code after it and is
        // drawn as two percent signs.
        if (c == '%' && raw.compare(i, 2, "%%") == 0 && i + 2 < raw.size()) {
            const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(raw[i + 2])));
            i += 3;
            switch (k) {
            case 'c': put("O"); break;
            case 'd': put("o"); break;
            case 'p': put("+-"); break;
            case '%': put("%"); break;
            // One code both starts and ends the overline, where MTEXT has \O and \o.
            case 'o': overline = !overline; break;
            case 'u':
            case 'k': dropped |= text_unformatted; break;   // underline and strike-through are not drawn
            default:
                if (k >= '0' && k <= '9') {
                    // %%nnn: the character of that decimal code.
                    size_t j = i - 1;
                    // At most three digits, the first already passed by i: "%%1765" gives code
                    // 176, drawn as "o", and then a plain 5.
                    unsigned code = 0;
                    while (j < raw.size() && j < i + 2 && raw[j] >= '0' && raw[j] <= '9') code = code * 10 + (raw[j++] - '0');
                    i = j;
                    put(folded(code));
                } else {
                    // An unknown code stays as written, in its own case rather than the lowered k.
                    put(std::string("%%") + raw[i - 1]);
                }
            }
            continue;
        }
        if (c == '\\' && i + 1 < raw.size()) {
            const char k = raw[i + 1];
            if ((k == 'U' || k == 'u') && i + 6 < raw.size() && raw[i + 2] == '+') {
                const std::string hex = raw.substr(i + 3, 4);
                char* end = nullptr;
                const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
                // All four characters must be hex digits. Otherwise TEXT keeps the backslash as a
                // character, and MTEXT goes on to its own codes below.
                if (end == hex.c_str() + 4) {
                    put(folded(static_cast<unsigned>(cp)));
                    i += 7;
                    continue;
                }
            }
            if (mtext) {
                i += 2;
                switch (k) {
                case 'P':
                case 'X':
                case 'N': out += '\n'; continue;
                // Inside an overline the nbsp character gets bit 7 too, so a caller looking for it
                // must allow for both forms.
                case '~': put(std::string(1, nbsp)); continue;
                case '\\':
                case '{':
                case '}': put(std::string(1, k)); continue;
                case 'O': overline = true; continue;
                case 'o': overline = false; continue;
                case 'L':
                case 'l':
                case 'K':
                case 'k': dropped |= text_unformatted; continue;
                case 'S': {
                    // Stacked text a^b, a/b or a#b, shown as a/b.
                    const size_t end = raw.find(';', i);
                    std::string stack = raw.substr(i, end == std::string::npos ? std::string::npos : end - i);
                    for (char& s : stack) if (s == '^' || s == '#') s = '/';
                    put(stack);
                    // Without a ';' the stack runs to the end of the string.
                    i = end == std::string::npos ? raw.size() : end + 1;
                    continue;
                }
                default:
                    // Font, height, width, tracking, slant, alignment and
                    // colour changes run to their ';'.
                    if (std::string("fFHWQTACcp").find(k) != std::string::npos) {
                        dropped |= text_unformatted;
                        const size_t end = raw.find(';', i);
                        // "\H2.5x;Title" leaves "Title"; a change with no ';' takes the rest of
                        // the text with it.
                        i = end == std::string::npos ? raw.size() : end + 1;
                        continue;
                    }
                    put(std::string(1, k));
                    continue;
                }
            }
        }
        // Bare braces only group. Escaped ones were put out by the backslash codes above, which is
        // why those come first.
        if (mtext && (c == '{' || c == '}')) {
            ++i;
            continue;
        }
        if (mtext && c == '^' && i + 1 < raw.size()) {
            const char k = raw[i + 1];
            i += 2;
            if (k == 'I') put(" ");
            else if (k == 'J') out += '\n';
            else if (k != 'M') put("^" + std::string(1, k));
            continue;
        }
        put(folded(next_code_point(raw, i)));
    }
    // Added with OR, so one variable can gather the losses of several strings; the caller clears
    // it first.
    if (lost != nullptr) *lost |= dropped;
    return out;
}

} // namespace vuv::plot
