// The language texts: one file of the data package read into a buffer whose lines are indexed by
// text id.
#include <cstring>
#include <string>

#include "base/file/file_zip.h"
#include "ui/application_ui.h"

void C_application_ui::LoadTexts(C_zip_archive* archive) {
    std::u16string path = u"lang\\";
    for (const char* c = settings.language; *c; ++c)
        path += char16_t(uint8_t(*c));
    path += u".txt";
    Cstr_w name(path.c_str());
    C_file_zip file;
    if (!file.Open(name, archive) && !file.Open(u"lang\\english.txt", archive))
        FatalError("Cannot open texts");
    const uint32_t units = file.GetSize() / 2;
    // One unit more than the data: the last text ends in a 0 even without a line end.
    text_buffer.assign(size_t(units) + 1, 0);
    if (units && !file.Read(text_buffer.data(), units * 2))
        FatalError("Cannot open texts");
    std::memset(text_offsets, 0, sizeof(text_offsets));
    // The lines are compacted in place: a LF or a CR LF pair becomes one 0 and the next text
    // starts after it; a lone CR is dropped.
    int32_t line = 0;
    uint32_t w = 0;
    for (uint32_t j = 0; j < units; j++) {
        const char16_t u = text_buffer[j];
        if (u == 0)
            FatalError("bad texts");
        if (j == 0 && u == 0xFEFF) {
            text_offsets[0] = 1;
            w = 1;
            continue;
        }
        if (u == '\r')
            continue; // before a LF the LF ends the line; a lone CR is dropped
        if (u == '\n') {
            text_buffer[w++] = 0;
            if (++line == kNumTexts)
                break;
            text_offsets[line] = uint16_t(w);
            continue;
        }
        text_buffer[w++] = u;
    }
    text_buffer[w] = 0;
    for (int32_t id = line; id < kNumTexts; id++)
        text_offsets[id] = 0;
}
