// The loader table, the choice of a loader for a file, the checks every loaded module passes, and
// the byte helpers of the loaders.
#include "audio/module/loader.h"

#include "audio/module/load_it.h"
#include "audio/module/load_mod.h"
#include "audio/module/load_s3m.h"
#include "audio/module/load_xm.h"

// ---- loading ----

const C_module_loader_entry MODULE_LOADERS[] = {
    {CreateMod31Loader, u"mod", true}, {CreateXmLoader, u"xm", true},      {CreateItLoader, u"it", true},
    {CreateS3mLoader, u"s3m", true},   {CreateMod15Loader, u"mod", false}, {nullptr, nullptr, false},
};

// Entries must be lower case, as only the file's extension is folded. An extension shorter than
// the entry fails at its terminator, so "mo" does not match "mod" and nothing past the end is
// read.
static bool ExtensionMatches(const char16_t* entry, const char16_t* extension) {
    for (; *entry; ++entry, ++extension)
        if (ToLower(*extension) != *entry)
            return false;
    return true;
}

// What every loader's result must hold before the engine may play it.
static bool CheckLoadedModule(C_module& m) {
    if (!m.channel_count || m.channel_count > MODULE_MAX_CHANNELS || m.order_count > MODULE_MAX_ORDERS)
        return false;
    for (uint32_t i = 0; i < m.order_count; ++i)
        if (m.orders[i].pattern >= m.pattern_count)
            return false;
    // Loaders may copy these bytes unchecked, as the XM loader does, so 0 can arrive here.
    if (!m.initial_speed)
        m.initial_speed = 6;
    if (!m.initial_tempo)
        m.initial_tempo = 125;
    // The model's ranges, which files may exceed: global volume 0..128, sample volume 0..64.
    if (m.initial_global_volume > 128)
        m.initial_global_volume = 128;
    for (C_module_instrument& ins : m.instruments) {
        for (uint8_t& note : ins.note_of_note)
            if (note >= MODULE_NOTES)
                note = MODULE_NOTES - 1;
        ins.volume_envelope.Bound();
        ins.panning_envelope.Bound();
        ins.pitch_envelope.Bound();
    }
    // Loaders must have filled every place in the sample list, since each pointer is followed.
    for (C_smart_ptr<C_module_sample>& s : m.samples) {
        if (s->volume > 64)
            s->volume = 64;
        // Applied again because a loader may change the length after its own SetLoop call: the S3M
        // loader sets it to 0 when a sample's signature is missing.
        s->SetLoop(s->loop_start, s->loop_end, (s->flags & C_module_sample::FLAG_LOOP) != 0);
    }
    return true;
}

// The old module is freed first, even if the call then fails. After a false answer the module may
// be partly filled and must not be played.
bool LoadModule(C_module& module, C_file& file, const char16_t* extension) {
    module.Free();
    if (!extension)
        return false;
    bool known = false;
    for (const C_module_loader_entry* e = MODULE_LOADERS; e->create; ++e)
        known = known || ExtensionMatches(e->extension, extension);
    if (!known)
        return false;
    // Signature loaders of the extension, the other signature loaders, then the extension's rest.
    auto offered = [extension](const C_module_loader_entry& e, int pass) {
        // For an "xm" file, pass 0 asks the XM loader, pass 1 the other three signature loaders,
        // and pass 2 finds none. No loader is asked twice.
        bool matches = ExtensionMatches(e.extension, extension);
        return pass == 0 ? e.signature && matches : pass == 1 ? e.signature && !matches : !e.signature && matches;
    };
    C_module_loader* chosen = nullptr;
    for (int pass = 0; pass < 3 && !chosen; ++pass) {
        for (const C_module_loader_entry* e = MODULE_LOADERS; e->create && !chosen; ++e) {
            if (!offered(*e, pass))
                continue;
            C_module_loader* loader = e->create();
            if (!loader)
                continue;
            // The previous Detect may have moved the position.
            file.Seek(0);
            if (loader->Detect(file))
                chosen = loader;
            else
                delete loader;
        }
    }
    if (!chosen)
        return false;
    file.Seek(0);
    // The choice is final: if Load fails, no other loader is tried.
    bool ok = chosen->Load(module, file);
    delete chosen;
    return ok && CheckLoadedModule(module);
}

// ---- loader helpers ----

bool ReadBytes(C_file& file, void* buffer, uint32_t size) {
    if (!size)
        return true;
    // Cleared before reading, so that whatever a short read does not fill stays zero.
    MemSet(buffer, 0, size);
    return file.Read(buffer, size);
}

void SkipBytes(C_file& file, uint64_t n) {
    // A 64-bit sum keeps a huge n from wrapping: position 100 plus 0xFFFFFFFF would come to 99 in
    // 32 bits and move backwards.
    uint64_t target = uint64_t(file.GetCurrPos()) + n;
    file.Seek(target > file.GetSize() ? file.GetSize() : uint32_t(target));
}

Cstr_w ModuleName(const uint8_t* bytes, int size, bool trim, int max_chars) {
    int n = 0;
    while (n < size && n < max_chars && bytes[n])
        ++n;
    // Trimming follows the cut to max_chars, so blanks just before the cut go too.
    if (trim)
        while (n && bytes[n - 1] == ' ')
            --n;
    char16_t text[256];
    if (n > 255)
        n = 255;
    // Latin-1 codes equal the first 256 Unicode ones, so widening each byte converts it.
    for (int i = 0; i < n; ++i)
        text[i] = char16_t(bytes[i]);
    Cstr_w s;
    s.AssignBuffer(text, unsigned(n));
    return s;
}
