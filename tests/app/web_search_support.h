// What the web search screen's tests share: the player with a tagged track playing below Music,
// the search screen when it is current, and a description of a box for failure messages.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "app/headless_player_fixture.h"
#include "app/web_search_screen.h"
#include "support/fake_players.h"
#include "ui/message_box.h"

namespace app_test {

class WebSearchPlayer : public HeadlessPlayer {
protected:
    // Music/track.mp3 plays, its fake player giving the tags.
    void PlayTrack(const char16_t* artist, const char16_t* album, const char16_t* title) {
        std::filesystem::create_directories(dirs_.Root() / "Music");
        std::ofstream(dirs_.Root() / "Music" / "track.mp3") << "x";
        ASSERT_NO_FATAL_FAILURE(PlayOne(dirs_.Device(dirs_.Root() / "Music" / "track.mp3").c_str()));
        test::C_fake_player_state* p = test::LastFakePlayer();
        ASSERT_TRUE(p);
        p->artist = artist;
        p->album = album;
        p->title = title;
    }
    C_web_search_screen* Search() const {
        C_screen* s = Screen();
        return s && s->id == SCREEN_WEB_SEARCH ? static_cast<C_web_search_screen*>(s) : nullptr;
    }
    // Whether the search shows a page or edits its terms, or is gone.
    bool Settled() const {
        const C_web_search_screen* s = Search();
        return !s || s->state == C_web_search_screen::STATE_PAGE || s->state == C_web_search_screen::STATE_TERMS;
    }
    // The current screen, and a box's title and message.
    std::string DescribeScreen() const {
        std::string d = "screen " + std::to_string(ScreenId());
        if (C_screen* s = Screen(); s && (s->id == SCREEN_MESSAGE_BOX || s->id == SCREEN_QUESTION_BOX)) {
            const C_message_box* b = static_cast<const C_message_box*>(s);
            d += " box " + std::to_string(b->title) + ": ";
            for (const char16_t* c = b->message.Text(); c && *c; c++)
                d += char(*c < 128 ? *c : '?');
        }
        return d;
    }
};

} // namespace app_test
