// The engine list file, the access request URL and the access answer.
#include "app/lyrics_engines.h"

#include <cstring>

#include "app/version.h"
#include "base/file/file.h"
#include "net/text/length_prefixed_string.h"
#include "net/text/text_cursor.h"
#include "net/text/string_edit.h"

namespace {

// The line buffer of the answer reader.
constexpr uint32_t kLineSize = 512;

// Reads the 32 bits unsigned and converts them, so a negative version or flags value written
// through uint32_t comes back unchanged. A short file returns false and leaves value as it was.
bool ReadInt(C_file& f, int32_t& value) {
    uint32_t v;
    if (!f.ReadDword(v))
        return false;
    value = int32_t(v);
    return true;
}

Cstr_c ReadAnswerLine(C_file& f) {
    char line[kLineSize];
    f.ReadLine(line, kLineSize);
    return Cstr_c(line);
}

// The next line that is neither empty nor a ';' comment; false at the end of the file.
bool ReadListLine(C_file& f, Cstr_c& out) {
    // Since blank lines are skipped, a record cannot leave a field empty: with a host, a blank
    // line and then "X" in the file, "X" becomes the start patterns.
    while (!f.IsEof()) {
        out = ReadAnswerLine(f);
        if (out.Length() && *out.Text() != ';')
            return true;
    }
    return false;
}

bool IsLowerLetter(char16_t c) {
    return c >= 'a' && c <= 'z';
}

// The caller must already have consumed the answer's first line. The head is read with
// ReadAnswerLine, so an empty template or pattern line keeps its place; only the site records skip
// blanks and comments.
void ReadLyricsList(C_file& f, C_lyrics_engines& lyrics) {
    // This also resets fetched, so the caller has to set it after this call, not before.
    ClearLyricsEngines(lyrics);
    Cstr_c numbers = ReadAnswerLine(f);
    const char* p = numbers.Text();
    int v = 0, flags = 0;
    ParseInt(p, v);
    ParseInt(p, flags);
    lyrics.version = v;
    lyrics.flags = flags;
    lyrics.search_template = ReadAnswerLine(f);
    lyrics.link_patterns = ReadAnswerLine(f);
    C_lyrics_engine site;
    // One or two lines left over at the end make no site.
    while (ReadListLine(f, site.host) && ReadListLine(f, site.start_patterns) &&
           ReadListLine(f, site.end_pattern))
        lyrics.sites.PushBack(site);
}

// Appends to covers without emptying it; the caller clears the list first.
void ReadCoverList(C_file& f, C_vector<C_cover_engine>& covers) {
    ReadAnswerLine(f); // a number that is not used
    C_cover_engine engine;
    // A lone template line at the end is dropped.
    while (ReadListLine(f, engine.search_template) && ReadListLine(f, engine.link_patterns))
        covers.PushBack(engine);
}

} // namespace

void ClearLyricsEngines(C_lyrics_engines& list) {
    list.version = 0;
    list.flags = 0;
    list.fetched = false;
    list.search_template.Clear();
    list.link_patterns.Clear();
    list.sites.Clear();
}

// The order is version, template, link patterns, flags, site count, then three strings per site.
// LoadLyricsEngines reads the same order, so the two must change together. The fetched mark is not
// written.
void SaveLyricsEngines(const C_lyrics_engines& list, const Cstr_w& file_name) {
    MakeParentDirs(file_name);
    C_file f;
    if (!f.Open(file_name, C_file::FILE_WRITE | C_file::FILE_WRITE_ATOMIC))
        return;
    // r keeps the first error, with 0 for none. Once it is set, the later writes are skipped and
    // the site loop ends.
    uint32_t r = f.WriteDword(uint32_t(list.version));
    r = r ? r : WriteStreamString(f, list.search_template);
    r = r ? r : WriteStreamString(f, list.link_patterns);
    r = r ? r : f.WriteDword(uint32_t(list.flags));
    r = r ? r : f.WriteDword(uint32_t(list.sites.Count()));
    for (int i = 0; !r && i < list.sites.Count(); ++i) {
        const C_lyrics_engine& s = list.sites[i];
        r = WriteStreamString(f, s.host);
        r = r ? r : WriteStreamString(f, s.start_patterns);
        r = r ? r : WriteStreamString(f, s.end_pattern);
    }
    // Closing without the commit keeps the old file.
    if (!r)
        f.Commit();
}

bool LoadLyricsEngines(C_lyrics_engines& list, const Cstr_w& file_name) {
    ClearLyricsEngines(list);
    C_file f;
    if (!f.Open(file_name))
        return false;
    uint32_t count = 0;
    // The chain stops at the first failed read, so count is used only when the whole head was
    // there.
    bool ok = ReadInt(f, list.version) && ReadStreamString(f, list.search_template) &&
              ReadStreamString(f, list.link_patterns) && ReadInt(f, list.flags) && f.ReadDword(count);
    // The count comes from the file: sites are read one by one, never reserved up front.
    for (uint32_t i = 0; ok && i < count; ++i) {
        C_lyrics_engine site;
        ok = ReadStreamString(f, site.host) && ReadStreamString(f, site.start_patterns) &&
             ReadStreamString(f, site.end_pattern);
        if (ok)
            list.sites.PushBack(site);
    }
    // Half a list must not stay behind: a template without its sites would make NeedsAccessRequest
    // take the list as loaded.
    if (!ok)
        ClearLyricsEngines(list);
    return ok;
}

bool NeedsAccessRequest(E_search_kind kind, C_lyrics_engines& lyrics, const C_vector<C_cover_engine>& covers,
                        const Cstr_w& file_name) {
    if (kind == SEARCH_COVERS)
        return covers.IsEmpty();
    // The load matters although the answer is true either way: the loaded version goes into the
    // request URL, and an answer starting with '2' leaves the loaded list in use.
    if (!lyrics.search_template.Length()) {
        LoadLyricsEngines(lyrics, file_name);
        return true;
    }
    return !lyrics.fetched;
}

Cstr_c MakeAccessRequestUrl(const Cstr_c& access, E_search_kind kind, const C_lyrics_engines& lyrics,
                            const char16_t* language_text) {
    Cstr_c url;
    url.Format("http://%/internal/tuneloft/access.php?") << access;
    if (kind == SEARCH_LYRICS)
        url.AppendFormat("lrc=%") << int(lyrics.version);
    else
        url.AppendFormat("cc=1");
    char code[3] = {'l', 'o', 0};
    unsigned length = 0;
    // The scan stops at the terminator or at six characters, so positions 4 and 5 are read only
    // when they exist. "lng=de" gives "de"; "lng=DE" fails the lower-case test and keeps "lo".
    while (language_text && language_text[length] && length < 6)
        ++length;
    if (length == 6 && IsLowerLetter(language_text[4]) && IsLowerLetter(language_text[5])) {
        code[0] = char(language_text[4]);
        code[1] = char(language_text[5]);
    }
    // The version is sent as one number: major 3 and minor 7 give 307.
    url.AppendFormat("&pl=PPC&v=%&sh=%") << int(VERSION_MAJOR * 100 + VERSION_MINOR) << code;
    return url;
}

E_access_result ParseAccessResponse(const Cstr_w& answer_file, E_search_kind kind, C_lyrics_engines& lyrics,
                                    C_vector<C_cover_engine>& covers, Cstr_w& message,
                                    const Cstr_w& lyrics_file) {
    message.Clear();
    // Failure is the default, so an answer file that does not open or starts with something
    // unknown ends here.
    E_access_result result = ACCESS_FAILED;
    C_file f;
    if (f.Open(answer_file)) {
        Cstr_c first = ReadAnswerLine(f);
        const char* p = first.Text();
        if (*p == '0') {
            ++p;
            SkipBlanks(p);
            Cstr_c text(p);
            AppendText(text, "\n", 1);
            // At most 511 bytes are taken, which leaves room in rest for the terminator. "0 Busy"
            // followed by "Try later" shows as two lines.
            uint32_t left = f.GetBytesLeft();
            if (left > kLineSize - 1)
                left = kLineSize - 1;
            char rest[kLineSize];
            if (left && f.Read(rest, left)) {
                rest[left] = 0;
                // A NUL in the rest ends the text, as it would end the line buffer.
                AppendText(text, rest, unsigned(strlen(rest)));
            }
            message.AssignOtherWidth(text.Text());
            result = ACCESS_MESSAGE;
        } else if (*p == '1' || *p == '2') {
            if (kind == SEARCH_COVERS) {
                covers.Clear();
                ReadCoverList(f, covers);
                result = covers.IsEmpty() ? ACCESS_FAILED : ACCESS_SEARCH;
            } else {
                // '1' brings a new list, which is stored at once; '2' keeps the list in memory.
                // Both set fetched, so NeedsAccessRequest asks no more while the template is not
                // empty.
                if (*p == '1') {
                    ReadLyricsList(f, lyrics);
                    SaveLyricsEngines(lyrics, lyrics_file);
                }
                lyrics.fetched = true;
                result = ACCESS_SEARCH;
            }
        } else if (MatchKeyword(p, "err:", true, true)) {
            Cstr_c text("Error code: ");
            AppendText(text, p, unsigned(strlen(p)));
            message.AssignOtherWidth(text.Text());
            result = ACCESS_MESSAGE;
        }
        f.Close();
    }
    // Runs for each outcome and after Close, so an answer is never read twice.
    DeleteFileOrValue(answer_file);
    return result;
}
