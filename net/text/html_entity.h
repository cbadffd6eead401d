// HTML character references: the named entity table and the reader of "&...;".
#pragma once

struct S_html_entity {
    const char* name;
    // A code-page byte (converted later with the page's code page), 0x7F00 plus a Latin-1 code
    // (Latin-1 whatever the page), or a Unicode value.
    char16_t value;
};

// The 124 named entities, looked up in order by exact name.
extern const S_html_entity kHtmlEntities[124];

// Reads the reference after a '&' and returns its value: 0 at the end of the text; '#' for a '#'
// without a number; '&' with the cursor unchanged for a missing or unknown name. A ';' after the
// reference is skipped.
char16_t ParseHtmlCharRef(const char*& cursor);
