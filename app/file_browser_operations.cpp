// The file browser's operations on the file system: rename, new folder, the save-as name with its
// overwrite question, deletes, properties, and the copy with its progress box.
#include <string>

#include "app/file_browser_screen.h"
#include "app/file_operations.h"
#include "app/player_app.h"
#include "base/display/display.h"
#include "base/file/file.h"
#include "text_ids.h"
#include "ui/edit_field.h"
#include "ui/font.h"
#include "ui/message_box.h"

namespace {

constexpr uint32_t kPropertiesColour = 0xFF4040FF;
constexpr int32_t kFolderIcon = 81;
constexpr int32_t kFileIcon = 85;
constexpr int32_t kProgressFromItems = 5;

std::u16string View(const Cstr_w& s) {
    return std::u16string(s.Text(), s.Length());
}

Cstr_w ToCstr(const std::u16string& s) {
    return Cstr_w(s.c_str());
}

std::u16string Number(uint64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// "label size (bytes bytes)\n"
std::u16string SizeLine(C_application_ui& app, int32_t label, uint64_t bytes) {
    Cstr_w size;
    FormatSize(bytes, size, false, true);
    return std::u16string(app.GetText(label)) + u' ' + View(size) + u" (" + Number(bytes) + u' ' +
           app.GetText(TXT_BYTES) + u")\n";
}

// A top-level name begins with '\\', which is not typed.
Cstr_w ShownName(const C_browser_entry& e) {
    return e.depth == 0 && e.name.Length() && e.name.Text()[0] == u'\\' ? e.name.Mid(1) : e.name;
}

// Question callbacks get just the app, so the browser is found through the current screen. The id
// is checked before the cast; with another screen in front the result is null.
C_file_browser_screen* CurrentBrowser(C_application_ui* app) {
    C_screen* s = app->current_screen.Get();
    return s && s->id == SCREEN_FILE_BROWSER ? static_cast<C_file_browser_screen*>(s) : nullptr;
}

} // namespace

// The name field.

void C_file_browser_screen::StartRename() {
    if (entries.IsEmpty())
        return;
    ticked.Clear();
    const C_browser_entry& e = entries[list.selected];
    const bool folder = e.kind != C_browser_entry::KIND_FILE;
    name_field.Attach(CreateEditField(app, 0, app->normal_font, folder ? uint32_t(TEXT_BOLD) : 0u));
    name_field->SetActive(true);
    name_field->SetText(ShownName(e), kMaxTypedNameLength);
    const C_font_metrics& m = app->GetFontMetrics(app->normal_font);
    const C_sprite_set::C_sprite* box = app->skin_sprites->GetSprite(78);
    const C_sprite_set::C_sprite* icon = app->skin_sprites->GetSprite(81);
    const int32_t bw = box ? box->width : 0, iw = icon ? icon->width : 0;
    // The field starts past the depth's indent, the box sprite, the icon and half a character. At
    // depth 2 with a box of 10, an icon of 16 and an average width of 8, that is 2 + 14 + 10 + 16
    // + 4 = 46 from the list's left edge. A missing sprite counts as 0.
    const int32_t x = list_rect.x + 2 + e.depth * (bw / 2 + 2) + bw + iw + m.average_width / 2;
    name_field->rect = C_rect(x, list_rect.y + m.line_height * (list.selected - list.first) + 1,
                              list.bar.rect.x - m.cell_width / 2 - x, m.cell_height + 1);
    app->ScrollTextFieldToCaret(name_field.Get());
    Draw(true);
}

// A new row after the selection's folder, opened for it, selected.
static void InsertChildRow(C_file_browser_screen& b, const Cstr_w& name, uint32_t kind, int32_t state) {
    // The selection first moves to the folder that is to hold the row, and Expand runs before the
    // insertion, so the new row goes in above children already listed.
    b.list.selected = b.FolderOf(-1);
    b.Expand(-1);
    const int32_t folder = b.list.selected;
    b.entries[folder].state = FOLDER_OPEN;
    C_browser_entry e;
    e.name = name;
    e.kind = kind;
    e.depth = b.entries[folder].depth + 1;
    e.state = state;
    b.entries.Insert(folder + 1, e);
    b.list.selected = folder + 1;
    b.list.bar.total = b.entries.Count();
    ClampListScroll(&b.list);
}

void C_file_browser_screen::StartNewFolder() {
    if (!(options & BROWSER_ALLOW_NEW_FOLDER) || entries.IsEmpty())
        return;
    // Nothing is created on disk yet. The row's empty name is the mark by which ConfirmName
    // creates the folder and CancelName removes the row.
    InsertChildRow(*this, Cstr_w(), C_browser_entry::KIND_FOLDER, FOLDER_EMPTY);
    StartRename();
}

void C_file_browser_screen::StartFileName() {
    if (entries.IsEmpty())
        return;
    InsertChildRow(*this, file_name, C_browser_entry::KIND_FILE, FOLDER_CLOSED);
    StartRename();
    // The row was inserted with file_name so that StartRename could put it in the field. Clearing
    // it afterwards marks the row as unnamed, which sends ConfirmName down the save-as path.
    entries[list.selected].name.Clear();
}

void C_file_browser_screen::ConfirmName() {
    if (!name_field || entries.IsEmpty())
        return;
    // CommitSaveAs can close this screen, and this reference keeps the object alive until the
    // method returns.
    C_smart_ptr<C_file_browser_screen> keep(this);
    const Cstr_w t(name_field->GetText());
    C_browser_entry& e = entries[list.selected];
    const bool unnamed = e.name.Length() == 0;
    if (mode == MODE_SAVE_AS && e.kind == C_browser_entry::KIND_FILE && unnamed) {
        if (!IsValidTypedName(t)) {
            app->ShowError(TXT_CANNOT_CREATE_FILE, t);
            return;
        }
        file_name = t;
        CommitSaveAs(true);
        return;
    }
    if (!unnamed && t == ShownName(e)) {
        name_field = nullptr;
        Draw(true);
        return;
    }
    Cstr_w path;
    GetEntryPath(-1, path);
    const std::u16string p = View(path);
    const size_t cut = p.rfind(u'\\');
    // The typed name replaces what follows the last backslash: C:\Music\Old with New typed becomes
    // C:\Music\New.
    const Cstr_w new_path = ToCstr(p.substr(0, cut == std::u16string::npos ? 0 : cut + 1) + View(t));
    // A refused name would name the parent or another folder: the field stays open.
    const bool ok = IsValidTypedName(t) && (unnamed ? CreateFolder(new_path) : MoveFileOrFolder(path, new_path));
    if (!ok) {
        app->ShowError(unnamed ? TXT_CANNOT_CREATE_FOLDER : TXT_CANNOT_RENAME, t);
        return;
    }
    // A top-level name gets back the leading backslash that ShownName left out of the field.
    entries[list.selected].name = entries[list.selected].depth == 0 ? ToCstr(u'\\' + View(t)) : t;
    name_field = nullptr;
    Draw(true);
}

void C_file_browser_screen::CancelName() {
    name_field = nullptr;
    // An empty name means the row was inserted for this edit, so it goes again and the selection
    // returns to the folder directly above it. A cancelled rename keeps its row.
    if (!entries.IsEmpty() && entries[list.selected].name.Length() == 0) {
        entries.Erase(list.selected);
        if (list.selected > 0)
            list.selected--;
        if (mode != MODE_SAVE_AS && !entries.IsEmpty()) {
            C_browser_entry& parent_entry = entries[list.selected];
            Cstr_w path;
            GetEntryPath(-1, path);
            C_vector<C_browser_entry> probe;
            const bool has_child =
                list.selected + 1 < entries.Count() && entries[list.selected + 1].depth > parent_entry.depth;
            // InsertChildRow marked the folder open. If no child row is left, and a test listing
            // finds nothing on disk either, the folder is marked empty again.
            if (!has_child && !ListDirectory(path, probe, listing_flags | LIST_TEST_ONLY, extensions))
                parent_entry.state = FOLDER_EMPTY;
        }
    }
    list.bar.total = entries.Count();
    ClampListScroll(&list);
    Draw(true);
}

// Save-as.

void C_file_browser_screen::CommitSaveAs(bool ask) {
    Cstr_w folder;
    GetEntryPath(FolderOf(-1), folder);
    const Cstr_w path = ToCstr(View(folder) + u'\\' + View(file_name));
    C_file existing;
    // Opening the file serves as the test for its existence; it is closed again before the
    // question appears. A yes answer comes back through OverwriteQuestionCallback with ask false,
    // which rebuilds the path from the selection and file_name.
    if (ask && existing.Open(path)) {
        existing.Close();
        app->ShowQuestion(TXT_OVERWRITE_QUESTION, path, OverwriteQuestionCallback, TXT_YES, TXT_NO);
        return;
    }
    // The callback and the app are copied out before Close, and the callback runs with the browser
    // already closed. The path it gets is a local, valid for the length of the call.
    const T_callback cb = callback;
    C_player_app& a = *app;
    C_smart_ptr<C_file_browser_screen> keep(this);
    Close();
    if (cb)
        cb(a, &path, nullptr);
}

void C_file_browser_screen::OverwriteQuestionCallback(C_application_ui* app) {
    if (C_file_browser_screen* b = CurrentBrowser(app))
        b->CommitSaveAs(false);
}

// Deletes.

void C_file_browser_screen::AskDelete() {
    if (!(options & BROWSER_ALLOW_DELETE) || entries.IsEmpty())
        return;
    // Ticked entries take precedence over the selection, and DeleteQuestionCallback makes the same
    // choice again when the answer comes.
    if (!ticked.IsEmpty()) {
        const std::u16string message =
            std::u16string(app->GetText(TXT_TICK)) + u": " + Number(uint64_t(ticked.Count()));
        app->ShowQuestion(TXT_DELETE_TICKED_QUESTION, ToCstr(message), DeleteQuestionCallback, TXT_YES, TXT_NO);
        return;
    }
    const C_browser_entry& e = entries[list.selected];
    app->ShowQuestion(e.kind == C_browser_entry::KIND_FILE ? TXT_DELETE_FILE_QUESTION : TXT_DELETE_FOLDER_QUESTION,
                      e.name, DeleteQuestionCallback, TXT_YES, TXT_NO);
}

void C_file_browser_screen::DeleteQuestionCallback(C_application_ui* ui) {
    C_file_browser_screen* b = CurrentBrowser(ui);
    if (!b || b->entries.IsEmpty())
        return;
    C_smart_ptr<C_file_browser_screen> keep(b);
    C_vector<C_browser_entry>& entries = b->entries;
    if (!b->ticked.IsEmpty()) {
        b->PruneTicked();
        const int32_t total = b->ticked.Count();
        C_progress_target progress;
        if (total >= kProgressFromItems)
            ui->DrawProgressBox(TXT_DELETING, nullptr, progress, total);
        Cstr_w failed;
        // Works from the back and drops a tick once its item is gone. The first failure stops the
        // loop with that item and those before it still ticked.
        for (int32_t done = 0; !b->ticked.IsEmpty(); done++) {
            if (total >= kProgressFromItems)
                ImageLoadProgress(done + 1, &progress);
            const Cstr_w p = b->ticked.Back();
            // A ticked path ending in a backslash is a folder; the mark is cut off again for the
            // error text.
            const bool folder = p.Length() && p.Text()[p.Length() - 1] == u'\\';
            if (!(folder ? DeleteFolderTree(p) : DeleteFileOrValue(p))) {
                failed = folder ? p.Left(p.Length() - 1) : p;
                break;
            }
            b->ticked.Erase(b->ticked.Count() - 1);
        }
        b->Refresh();
        for (int32_t i = 0; i < entries.Count(); i++)
            if (entries[i].depth == 0)
                b->UpdateRootSpace(i);
        if (failed.Length())
            ui->ShowError(TXT_CANNOT_DELETE, failed);
        else
            b->Draw(true);
        return;
    }
    const int32_t index = b->list.selected;
    Cstr_w path;
    b->GetEntryPath(index, path);
    // A copy, because kind and depth are still needed after the entry is erased.
    const C_browser_entry removed = entries[index];
    bool ok;
    if (removed.kind == C_browser_entry::KIND_FILE) {
        ok = DeleteFileOrValue(path);
    } else {
        // Collapsing takes the folder's child rows out of the list, so that erasing one entry
        // afterwards is enough.
        b->Collapse(index);
        ok = DeleteFolderTree(path);
    }
    if (!ok) {
        // A failed tree delete may already have removed part of the contents, so the rows are read
        // again.
        b->Refresh();
        ui->ShowError(TXT_CANNOT_DELETE, path);
        return;
    }
    entries.Erase(index);
    // A row above that is one level shallower is the parent, which makes the erased row its first
    // child. The parent may now be empty, and a test listing decides; with a sibling above, no
    // test is needed.
    if (index > 0 && entries[index - 1].depth == removed.depth - 1) {
        Cstr_w parent_path;
        b->GetEntryPath(index - 1, parent_path);
        C_vector<C_browser_entry> probe;
        if (!ListDirectory(parent_path, probe, b->listing_flags | LIST_TEST_ONLY, b->extensions))
            entries[index - 1].state = FOLDER_EMPTY;
    }
    // After the erase, index holds the following row. It stays selected when its depth matches;
    // otherwise the selection goes up one. With depths 0, 1, 1 and row 2 deleted, row 1 is
    // selected.
    if (index >= entries.Count() || entries[index].depth != removed.depth)
        b->list.selected = index > 0 ? index - 1 : 0;
    b->list.bar.total = entries.Count();
    ClampListScroll(&b->list);
    if (!entries.IsEmpty())
        b->UpdateRootSpace(-1);
    b->Draw(true);
}

// Properties.

void C_file_browser_screen::ShowProperties() {
    if (!(options & BROWSER_ALLOW_PROPERTIES) || entries.IsEmpty())
        return;
    const C_browser_entry& e = entries[list.selected];
    Cstr_w path;
    GetEntryPath(-1, path);
    if (e.kind == C_browser_entry::KIND_FILE) {
        std::u16string m = std::u16string(app->GetText(TXT_FILE)) + u": " + View(path) + u'\n';
        m += SizeLine(*app, TXT_SIZE, e.size);
        Cstr_w date;
        app->FormatDate(e.modified, date, false);
        m += std::u16string(app->GetText(TXT_DATE)) + u": " + View(date);
        if (e.flags & C_browser_entry::FLAG_HIDDEN)
            m += std::u16string(u"\n") + app->GetText(TXT_HIDDEN);
        if (e.flags & C_browser_entry::FLAG_READ_ONLY)
            m += std::u16string(u"\n") + app->GetText(TXT_READ_ONLY);
        app->ShowMessage(TXT_FILE_PROPERTIES, ToCstr(m), kPropertiesColour, kFileIcon);
        return;
    }
    std::u16string m = std::u16string(app->GetText(TXT_FOLDER)) + u": " + View(path) + u"\\\n";
    {
        // The wait box is only drawn: the count runs before the next frame.
        C_smart_ptr<C_message_box> wait;
        wait.Attach(new C_message_box(this, SCREEN_MESSAGE_BOX, TXT_FOLDER_PROPERTIES,
                                      Cstr_w(app->GetText(TXT_PLEASE_WAIT)), NO_TEXT, NO_TEXT, kFolderIcon,
                                      kPropertiesColour));
        DrawMessageBox(app, wait.Get());
        app->SetScreen(this); // drawing the box made it current
        app->GetDisplay()->Present(nullptr, 0);
    }
    // The count starts at 1 so that the folder itself is included.
    uint32_t folders = 1, files = 0;
    uint64_t bytes = 0;
    if (!CountFolderContents(path, folders, files, bytes)) {
        Draw(true);
        return;
    }
    m += std::u16string(app->GetText(TXT_FOLDERS)) + u' ' + Number(folders) + u'\n';
    m += std::u16string(app->GetText(TXT_FILES)) + u' ' + Number(files) + u'\n';
    m += SizeLine(*app, TXT_TOTAL_SIZE, bytes);
    app->ShowMessage(TXT_FOLDER_PROPERTIES, ToCstr(m), kPropertiesColour, kFolderIcon);
}

// The copy.

bool CopyFileWithProgress(C_application_ui& app, C_file& source, const char16_t* name, const Cstr_w& target,
                          int32_t title) {
    C_progress_target progress;
    // The callable picks the overload that does the copying. Its call with position 0 draws the
    // box with the number of steps, and later calls advance the same progress target, which
    // therefore lives outside the lambda.
    const E_copy_result r = CopyFileWithProgress(source, target, [&](uint32_t position, uint32_t steps) {
        if (position == 0)
            app.DrawProgressBox(title, name, progress, int32_t(steps));
        else
            ImageLoadProgress(int32_t(position), &progress);
    });
    if (r == COPY_OK)
        return true;
    // A result other than COPY_OK is used directly as the text id of the error, so the codes and
    // texts share their numbers.
    app.ShowError(int32_t(r), target);
    return false;
}
