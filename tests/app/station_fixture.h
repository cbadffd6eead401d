// A short notation for station lists in tests: stations are names, "-G(a b)" an expanded group
// with stations a and b, "+G()" a collapsed empty group, separated by spaces; e.g. "a -G(b c) d".
// Stations get the URL "http://<name>" and bitrate 0; an empty name is written "*".
#pragma once

#include <cstring>
#include <string>

#include "app/station_list.h"

namespace station_test {

inline std::string Narrow(const Cstr_w& s) {
    std::string out;
    for (unsigned i = 0; i < s.Length(); ++i)
        out += char(s.Text()[i]);
    return out;
}

inline C_station Station(const std::string& name) {
    C_station s;
    s.name = Cstr_w(name.c_str());
    s.url = Cstr_c(("http://" + name).c_str());
    return s;
}

inline C_station_list MakeList(const std::string& text) {
    C_station_list list;
    size_t i = 0;
    auto word = [&](const char* ends) {
        size_t start = i;
        while (i < text.size() && !std::strchr(ends, text[i]))
            ++i;
        return text.substr(start, i - start);
    };
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        C_station_entry e;
        if (text[i] == '+' || text[i] == '-') {
            e.is_group = true;
            e.expanded = text[i++] == '-';
            e.name = Cstr_w(word("(").c_str());
            ++i; // '('
            while (i < text.size() && text[i] != ')') {
                if (text[i] == ' ') {
                    ++i;
                    continue;
                }
                e.stations.PushBack(Station(word(" )")));
            }
            ++i; // ')'
        } else {
            static_cast<C_station&>(e) = Station(word(" "));
        }
        list.PushBack(e);
    }
    return list;
}

// A new row's empty name shows as "*".
inline std::string Label(const Cstr_w& name) {
    return name.Length() ? Narrow(name) : "*";
}

inline std::string Describe(const C_station_list& list) {
    std::string out;
    for (const C_station_entry& e : list) {
        if (!out.empty())
            out += ' ';
        if (!e.is_group) {
            out += Label(e.name);
            continue;
        }
        out += (e.expanded ? "-" : "+") + Label(e.name) + "(";
        for (int i = 0; i < e.stations.Count(); ++i)
            out += (i ? " " : "") + Label(e.stations[i].name);
        out += ")";
    }
    return out;
}

// A view of the list with the selection (clamped and kept on the page as the screen keeps it).
inline C_station_view ViewAt(const C_station_list& list, int selected, int rows_per_page = 10, int top = 0) {
    C_station_view v;
    v.rows_per_page = rows_per_page;
    v.top = top;
    v.selected = selected;
    v.Update(list);
    return v;
}

} // namespace station_test
