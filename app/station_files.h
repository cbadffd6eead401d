// The station list's files in the data folder: "Melodeck\Stations.txt" (the list),
// "Melodeck\StationsPos.txt" (top and selected row), the backup of a list that did not load
// whole, and the restore of the default list from the data package.
#pragma once

#include "app/station_list.h"
#include "base/core/str.h"

class C_zip_archive;

inline constexpr const char16_t* kStationsFile = u"Melodeck\\Stations.txt";
inline constexpr const char16_t* kStationsPosFile = u"Melodeck\\StationsPos.txt";
inline constexpr const char16_t* kStationsBackupFile = u"Melodeck\\Stations.bak";
inline constexpr const char16_t* kDefaultStationsMember = u"Stations.txt";

// Reads the list (emptied first). False when the file does not open or its version line does not
// parse or is above 1; a malformed line ends reading with the rows before it kept. not_whole (when
// given) becomes true when a file was there but not all of it was read: it is then kept as
// "Melodeck\Stations.bak" before the next write over it (see backup_pending below).
bool LoadStations(C_station_list& list, bool* not_whole = nullptr);

// Writes the list atomically, every write checked; false (and the old file kept) on failure. With
// backup_pending, the old file is first copied to the backup, and nothing is written when that
// fails; the flag is cleared once the backup is made.
bool SaveStations(const C_station_list& list, bool& backup_pending);

// The position file: at most 31 bytes of one line, "top selected". A number that does not parse
// reads as 0.
void ReadStationsPos(int& top, int& selected);
bool WriteStationsPos(int top, int selected);
// Puts read positions into the view: negatives count as 0, the selection within the rows, the top
// within 0 .. max(0, rows - rows per page), and the selection on the page.
void ApplyStationsPos(const C_station_list& list, C_station_view& view, int top, int selected);

// The files' part of closing the screen: the list when modified, then the position file.
void SaveStationFiles(const C_station_list& list, const C_station_view& view, bool modified,
                      bool& backup_pending);

// Copies the package's "Stations.txt" unchanged over the list (backing up first when pending)
// and deletes the position file; then reloads whatever the list file holds and puts the view at
// the top. The screen updates its scroll bar and name scroller after it.
void RestoreDefaultStations(C_zip_archive* package, C_station_list& list, C_station_view& view,
                            bool& backup_pending);

// The files' part of opening the screen: the list, then the position file; or, when the list does
// not load, the defaults from the package. backup_pending tells whether the file that is there did
// not load whole (and must be kept before it is written over).
void OpenStationFiles(C_zip_archive* package, C_station_list& list, C_station_view& view,
                      bool& backup_pending);

// Texts as the file can hold them: a name's '"' becomes '\'', a URL's "%22", and control
// characters are dropped (a '"' would end the quoted text when read back).
Cstr_w SanitizeStationName(const Cstr_w& name);
Cstr_c SanitizeStationUrl(const Cstr_c& url);
// The URL field's text: the URL without a leading "http://" (only when it has one), widened.
Cstr_w StationUrlFieldText(const Cstr_c& url);
// The URL from the field's text: "http://" + the text (characters above 255 as '?'), sanitised.
Cstr_c StationUrlFromField(const Cstr_w& text);
