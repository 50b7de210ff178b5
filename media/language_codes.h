// Language codes as files and users write them: ISO 639-2 three-letter
// codes in their terminology form ("deu") and their bibliographic form
// ("ger", which Matroska uses), and the two-letter ISO 639-1 codes ("de")
// of some file names. Each language has one canonical code, the
// terminology form. The table comes from the iso-codes data.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// One language's codes in the three forms the lookups accept; every lookup returns the terminology
// form.
struct LanguageCodes {
    std::string_view terminology;    // "deu"
    std::string_view bibliographic;  // "ger"; empty when the same
    std::string_view twoLetter;      // "de"; empty when there is none
};

// The lookups scan this table front to back and stop at the first match. An entry with no
// two-letter form, such as the one for "ace", is reachable only by a three-letter code.
inline constexpr LanguageCodes kLanguageCodes[] = {
    {"aar", "", "aa"}, {"abk", "", "ab"}, {"ace", "", ""}, {"ach", "", ""}, {"ada", "", ""},
    {"ady", "", ""}, {"afa", "", ""}, {"afh", "", ""}, {"afr", "", "af"}, {"ain", "", ""},
    {"aka", "", "ak"}, {"akk", "", ""}, {"ale", "", ""}, {"alg", "", ""}, {"alt", "", ""},
    {"amh", "", "am"}, {"ang", "", ""}, {"anp", "", ""}, {"apa", "", ""}, {"ara", "", "ar"},
    {"arc", "", ""}, {"arg", "", "an"}, {"arn", "", ""}, {"arp", "", ""}, {"art", "", ""}, {"arw", "", ""},
    {"asm", "", "as"}, {"ast", "", ""}, {"ath", "", ""}, {"aus", "", ""}, {"ava", "", "av"},
    {"ave", "", "ae"}, {"awa", "", ""}, {"aym", "", "ay"}, {"aze", "", "az"}, {"bad", "", ""},
    {"bai", "", ""}, {"bak", "", "ba"}, {"bal", "", ""}, {"bam", "", "bm"}, {"ban", "", ""},
    {"bas", "", ""}, {"bat", "", ""}, {"bej", "", ""}, {"bel", "", "be"}, {"bem", "", ""},
    {"ben", "", "bn"}, {"ber", "", ""}, {"bho", "", ""}, {"bih", "", "bh"}, {"bik", "", ""},
    {"bin", "", ""}, {"bis", "", "bi"}, {"bla", "", ""}, {"bnt", "", ""}, {"bod", "tib", "bo"},
    {"bos", "", "bs"}, {"bra", "", ""}, {"bre", "", "br"}, {"btk", "", ""}, {"bua", "", ""},
    {"bug", "", ""}, {"bul", "", "bg"}, {"byn", "", ""}, {"cad", "", ""}, {"cai", "", ""}, {"car", "", ""},
    {"cat", "", "ca"}, {"cau", "", ""}, {"ceb", "", ""}, {"cel", "", ""}, {"ces", "cze", "cs"},
    {"cha", "", "ch"}, {"chb", "", ""}, {"che", "", "ce"}, {"chg", "", ""}, {"chk", "", ""},
    {"chm", "", ""}, {"chn", "", ""}, {"cho", "", ""}, {"chp", "", ""}, {"chr", "", ""}, {"chu", "", "cu"},
    {"chv", "", "cv"}, {"chy", "", ""}, {"cmc", "", ""}, {"cnr", "", ""}, {"cop", "", ""},
    {"cor", "", "kw"}, {"cos", "", "co"}, {"cpe", "", ""}, {"cpf", "", ""}, {"cpp", "", ""},
    {"cre", "", "cr"}, {"crh", "", ""}, {"crp", "", ""}, {"csb", "", ""}, {"cus", "", ""},
    {"cym", "wel", "cy"}, {"dak", "", ""}, {"dan", "", "da"}, {"dar", "", ""}, {"day", "", ""},
    {"del", "", ""}, {"den", "", ""}, {"deu", "ger", "de"}, {"dgr", "", ""}, {"din", "", ""},
    {"div", "", "dv"}, {"doi", "", ""}, {"dra", "", ""}, {"dsb", "", ""}, {"dua", "", ""}, {"dum", "", ""},
    {"dyu", "", ""}, {"dzo", "", "dz"}, {"efi", "", ""}, {"egy", "", ""}, {"eka", "", ""},
    {"ell", "gre", "el"}, {"elx", "", ""}, {"eng", "", "en"}, {"enm", "", ""}, {"epo", "", "eo"},
    {"est", "", "et"}, {"eus", "baq", "eu"}, {"ewe", "", "ee"}, {"ewo", "", ""}, {"fan", "", ""},
    {"fao", "", "fo"}, {"fas", "per", "fa"}, {"fat", "", ""}, {"fij", "", "fj"}, {"fil", "", ""},
    {"fin", "", "fi"}, {"fiu", "", ""}, {"fon", "", ""}, {"fra", "fre", "fr"}, {"frm", "", ""},
    {"fro", "", ""}, {"frr", "", ""}, {"frs", "", ""}, {"fry", "", "fy"}, {"ful", "", "ff"},
    {"fur", "", ""}, {"gaa", "", ""}, {"gay", "", ""}, {"gba", "", ""}, {"gem", "", ""}, {"gez", "", ""},
    {"gil", "", ""}, {"gla", "", "gd"}, {"gle", "", "ga"}, {"glg", "", "gl"}, {"glv", "", "gv"},
    {"gmh", "", ""}, {"goh", "", ""}, {"gon", "", ""}, {"gor", "", ""}, {"got", "", ""}, {"grb", "", ""},
    {"grc", "", ""}, {"grn", "", "gn"}, {"gsw", "", ""}, {"guj", "", "gu"}, {"gwi", "", ""},
    {"hai", "", ""}, {"hat", "", "ht"}, {"hau", "", "ha"}, {"haw", "", ""}, {"heb", "", "he"},
    {"her", "", "hz"}, {"hil", "", ""}, {"him", "", ""}, {"hin", "", "hi"}, {"hit", "", ""},
    {"hmn", "", ""}, {"hmo", "", "ho"}, {"hrv", "", "hr"}, {"hsb", "", ""}, {"hun", "", "hu"},
    {"hup", "", ""}, {"hye", "arm", "hy"}, {"iba", "", ""}, {"ibo", "", "ig"}, {"ido", "", "io"},
    {"iii", "", "ii"}, {"ijo", "", ""}, {"iku", "", "iu"}, {"ile", "", "ie"}, {"ilo", "", ""},
    {"ina", "", "ia"}, {"inc", "", ""}, {"ind", "", "id"}, {"ine", "", ""}, {"inh", "", ""},
    {"ipk", "", "ik"}, {"ira", "", ""}, {"iro", "", ""}, {"isl", "ice", "is"}, {"ita", "", "it"},
    {"jav", "", "jv"}, {"jbo", "", ""}, {"jpn", "", "ja"}, {"jpr", "", ""}, {"jrb", "", ""},
    {"kaa", "", ""}, {"kab", "", ""}, {"kac", "", ""}, {"kal", "", "kl"}, {"kam", "", ""},
    {"kan", "", "kn"}, {"kar", "", ""}, {"kas", "", "ks"}, {"kat", "geo", "ka"}, {"kau", "", "kr"},
    {"kaw", "", ""}, {"kaz", "", "kk"}, {"kbd", "", ""}, {"kha", "", ""}, {"khi", "", ""},
    {"khm", "", "km"}, {"kho", "", ""}, {"kik", "", "ki"}, {"kin", "", "rw"}, {"kir", "", "ky"},
    {"kmb", "", ""}, {"kok", "", ""}, {"kom", "", "kv"}, {"kon", "", "kg"}, {"kor", "", "ko"},
    {"kos", "", ""}, {"kpe", "", ""}, {"krc", "", ""}, {"krl", "", ""}, {"kro", "", ""}, {"kru", "", ""},
    {"kua", "", "kj"}, {"kum", "", ""}, {"kur", "", "ku"}, {"kut", "", ""}, {"lad", "", ""},
    {"lah", "", ""}, {"lam", "", ""}, {"lao", "", "lo"}, {"lat", "", "la"}, {"lav", "", "lv"},
    {"lez", "", ""}, {"lim", "", "li"}, {"lin", "", "ln"}, {"lit", "", "lt"}, {"lol", "", ""},
    {"loz", "", ""}, {"ltz", "", "lb"}, {"lua", "", ""}, {"lub", "", "lu"}, {"lug", "", "lg"},
    {"lui", "", ""}, {"lun", "", ""}, {"luo", "", ""}, {"lus", "", ""}, {"mad", "", ""}, {"mag", "", ""},
    {"mah", "", "mh"}, {"mai", "", ""}, {"mak", "", ""}, {"mal", "", "ml"}, {"man", "", ""},
    {"map", "", ""}, {"mar", "", "mr"}, {"mas", "", ""}, {"mdf", "", ""}, {"mdr", "", ""}, {"men", "", ""},
    {"mga", "", ""}, {"mic", "", ""}, {"min", "", ""}, {"mis", "", ""}, {"mkd", "mac", "mk"},
    {"mkh", "", ""}, {"mlg", "", "mg"}, {"mlt", "", "mt"}, {"mnc", "", ""}, {"mni", "", ""},
    {"mno", "", ""}, {"moh", "", ""}, {"mon", "", "mn"}, {"mos", "", ""}, {"mri", "mao", "mi"},
    {"msa", "may", "ms"}, {"mul", "", ""}, {"mun", "", ""}, {"mus", "", ""}, {"mwl", "", ""},
    {"mwr", "", ""}, {"mya", "bur", "my"}, {"myn", "", ""}, {"myv", "", ""}, {"nah", "", ""},
    {"nai", "", ""}, {"nap", "", ""}, {"nau", "", "na"}, {"nav", "", "nv"}, {"nbl", "", "nr"},
    {"nde", "", "nd"}, {"ndo", "", "ng"}, {"nds", "", ""}, {"nep", "", "ne"}, {"new", "", ""},
    {"nia", "", ""}, {"nic", "", ""}, {"niu", "", ""}, {"nld", "dut", "nl"}, {"nno", "", "nn"},
    {"nob", "", "nb"}, {"nog", "", ""}, {"non", "", ""}, {"nor", "", "no"}, {"nqo", "", ""},
    {"nso", "", ""}, {"nub", "", ""}, {"nwc", "", ""}, {"nya", "", "ny"}, {"nym", "", ""}, {"nyn", "", ""},
    {"nyo", "", ""}, {"nzi", "", ""}, {"oci", "", "oc"}, {"oji", "", "oj"}, {"ori", "", "or"},
    {"orm", "", "om"}, {"osa", "", ""}, {"oss", "", "os"}, {"ota", "", ""}, {"oto", "", ""},
    {"paa", "", ""}, {"pag", "", ""}, {"pal", "", ""}, {"pam", "", ""}, {"pan", "", "pa"}, {"pap", "", ""},
    {"pau", "", ""}, {"peo", "", ""}, {"phi", "", ""}, {"phn", "", ""}, {"pli", "", "pi"},
    {"pol", "", "pl"}, {"pon", "", ""}, {"por", "", "pt"}, {"pra", "", ""}, {"pro", "", ""},
    {"pus", "", "ps"}, {"que", "", "qu"}, {"raj", "", ""}, {"rap", "", ""}, {"rar", "", ""},
    {"roa", "", ""}, {"roh", "", "rm"}, {"rom", "", ""}, {"ron", "rum", "ro"}, {"run", "", "rn"},
    {"rup", "", ""}, {"rus", "", "ru"}, {"sad", "", ""}, {"sag", "", "sg"}, {"sah", "", ""},
    {"sai", "", ""}, {"sal", "", ""}, {"sam", "", ""}, {"san", "", "sa"}, {"sas", "", ""}, {"sat", "", ""},
    {"scn", "", ""}, {"sco", "", ""}, {"sel", "", ""}, {"sem", "", ""}, {"sga", "", ""}, {"sgn", "", ""},
    {"shn", "", ""}, {"sid", "", ""}, {"sin", "", "si"}, {"sio", "", ""}, {"sit", "", ""}, {"sla", "", ""},
    {"slk", "slo", "sk"}, {"slv", "", "sl"}, {"sma", "", ""}, {"sme", "", "se"}, {"smi", "", ""},
    {"smj", "", ""}, {"smn", "", ""}, {"smo", "", "sm"}, {"sms", "", ""}, {"sna", "", "sn"},
    {"snd", "", "sd"}, {"snk", "", ""}, {"sog", "", ""}, {"som", "", "so"}, {"son", "", ""},
    {"sot", "", "st"}, {"spa", "", "es"}, {"sqi", "alb", "sq"}, {"srd", "", "sc"}, {"srn", "", ""},
    {"srp", "", "sr"}, {"srr", "", ""}, {"ssa", "", ""}, {"ssw", "", "ss"}, {"suk", "", ""},
    {"sun", "", "su"}, {"sus", "", ""}, {"sux", "", ""}, {"swa", "", "sw"}, {"swe", "", "sv"},
    {"syc", "", ""}, {"syr", "", ""}, {"tah", "", "ty"}, {"tai", "", ""}, {"tam", "", "ta"},
    {"tat", "", "tt"}, {"tel", "", "te"}, {"tem", "", ""}, {"ter", "", ""}, {"tet", "", ""},
    {"tgk", "", "tg"}, {"tgl", "", "tl"}, {"tha", "", "th"}, {"tig", "", ""}, {"tir", "", "ti"},
    {"tiv", "", ""}, {"tkl", "", ""}, {"tlh", "", ""}, {"tli", "", ""}, {"tmh", "", ""}, {"tog", "", ""},
    {"ton", "", "to"}, {"tpi", "", ""}, {"tsi", "", ""}, {"tsn", "", "tn"}, {"tso", "", "ts"},
    {"tuk", "", "tk"}, {"tum", "", ""}, {"tup", "", ""}, {"tur", "", "tr"}, {"tut", "", ""},
    {"tvl", "", ""}, {"twi", "", "tw"}, {"tyv", "", ""}, {"udm", "", ""}, {"uga", "", ""},
    {"uig", "", "ug"}, {"ukr", "", "uk"}, {"umb", "", ""}, {"und", "", ""}, {"urd", "", "ur"},
    {"uzb", "", "uz"}, {"vai", "", ""}, {"ven", "", "ve"}, {"vie", "", "vi"}, {"vol", "", "vo"},
    {"vot", "", ""}, {"wak", "", ""}, {"wal", "", ""}, {"war", "", ""}, {"was", "", ""}, {"wen", "", ""},
    {"wln", "", "wa"}, {"wol", "", "wo"}, {"xal", "", ""}, {"xho", "", "xh"}, {"yao", "", ""},
    {"yap", "", ""}, {"yid", "", "yi"}, {"yor", "", "yo"}, {"ypk", "", ""}, {"zap", "", ""},
    {"zbl", "", ""}, {"zen", "", ""}, {"zgh", "", ""}, {"zha", "", "za"}, {"zho", "chi", "zh"},
    {"znd", "", ""}, {"zul", "", "zu"}, {"zun", "", ""}, {"zxx", "", ""}, {"zza", "", ""},
};

// The lambda takes unsigned char, so bytes above 0x7F are a valid argument to std::tolower; how
// those bytes come out depends on the current C locale. Non-letters pass unchanged: "De1" becomes
// "de1".
inline std::string LowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The canonical code of an ISO 639-2 code in either form, any letter case
// ("GER" -> "deu"); nothing for a code that is not one.
inline std::optional<std::string> Iso6392Code(std::string_view code) {
    // Only three bytes can be an ISO 639-2 code; any other size, including the empty string,
    // returns nothing without scanning. Size counts bytes, not characters.
    if (code.size() != 3) return std::nullopt;
    // The table holds lowercase codes only, so "GER", "Ger" and "ger" all become "ger" before the
    // scan.
    const std::string lower = LowerCase(code);
    // Both three-letter forms of each entry are tested. "ger" matches no terminology code but
    // matches the bibliographic code of the {"deu", "ger", "de"} entry, giving "deu". A
    // terminology code such as "deu" matches itself and comes back unchanged.
    for (const LanguageCodes& language : kLanguageCodes)
        if (language.terminology == lower || language.bibliographic == lower) return std::string(language.terminology);
    // A well-formed but unlisted code such as "xyz" also lands here.
    return std::nullopt;
}

// The canonical code of a language tag as files carry it: an ISO 639-2
// code in either form or a two-letter ISO 639-1 code; nothing otherwise
// (also for an empty tag).
inline std::optional<std::string> LanguageOfTag(std::string_view tag) {
    // A two-byte tag is searched only among the ISO 639-1 codes and never falls through to the
    // three-letter search.
    if (tag.size() == 2) {
        const std::string lower = LowerCase(tag);
        // "DE" lowers to "de", which is the two-letter code of the German entry, so "deu" is
        // returned; "EN" likewise gives "eng".
        for (const LanguageCodes& language : kLanguageCodes)
            if (language.twoLetter == lower) return std::string(language.terminology);
        // An unknown two-letter tag such as "qq" returns nothing here.
        return std::nullopt;
    }
    // Every other size goes to Iso6392Code, which accepts three bytes only. "fre" becomes "fra",
    // while the empty tag and a region tag such as "en-US" (five bytes) return nothing.
    return Iso6392Code(tag);
}

}  // namespace media
