// Popup menus: what TrackPopupMenu records and what a chosen item sends.

#include "port_fixture.h"

namespace porttest {
namespace {

// Shows a two-level popup menu and checks both what the simulated desktop recorded of it and which
// commands the owner window got. SetUp builds the menu afresh for each test; a test that wants an
// item picked arms the choice first, since TrackPopupMenu here returns without waiting for a user.
// The resulting WM_COMMAND is posted, so it shows up in the log only once Commands() has drained
// the queue.
class MenuTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        owner = CreateOverlay();
        menu = CreatePopupMenu();
        HMENU submenu = CreatePopupMenu();
        AppendMenuW(submenu, MF_STRING, 2000, L"silk");
        AppendMenuW(submenu, MF_CHECKED, 2001, L"cube");
        // MF_POPUP makes the id argument carry the submenu's handle; from here on the submenu is
        // destroyed along with its parent.
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), L"effect");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, 1002, L"exit");
    }

    // WM_COMMAND ids that reached the owner.
    std::vector<WPARAM> Commands() {
        // Dispatching is what brings posted messages to the logging procedure. The log is not
        // cleared, so a later call returns the earlier ids again.
        Drain();
        std::vector<WPARAM> ids;
        for (const Received& received : Log())
            if (received.message == WM_COMMAND) ids.push_back(received.wParam);
        return ids;
    }

    HWND owner = nullptr;
    HMENU menu = nullptr;
};

TEST_F(MenuTest, TrackPopupMenu_Shown_SnapshotOfItemsAsTheyStood) {
    ASSERT_TRUE(TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, 30, 40, 0, owner, nullptr));
    // A fourth item; the three counted below show that the record does not follow the live menu.
    AppendMenuW(menu, MF_STRING, 1004, L"added later");

    ASSERT_EQ(port::ShownMenus().size(), 1u);
    const port::ShownMenu& shown = port::ShownMenus()[0];
    EXPECT_EQ(shown.flags, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON);
    EXPECT_EQ(shown.x, 30);
    EXPECT_EQ(shown.y, 40);
    EXPECT_EQ(shown.owner, owner);
    ASSERT_EQ(shown.items.size(), 3u);
    const port::MenuItem& effect = shown.items[0];
    EXPECT_EQ(effect.flags, MF_POPUP);
    EXPECT_EQ(effect.id, 0u);
    EXPECT_EQ(effect.label, L"effect");
    ASSERT_EQ(effect.submenu.size(), 2u);
    EXPECT_EQ(effect.submenu[1].flags, MF_CHECKED);
    EXPECT_EQ(effect.submenu[1].id, 2001u);
    EXPECT_EQ(effect.submenu[1].label, L"cube");
    EXPECT_EQ(shown.items[1].flags, MF_SEPARATOR);
    EXPECT_EQ(shown.items[2].label, L"exit");
    EXPECT_TRUE(Commands().empty());  // nothing chosen
}

TEST_F(MenuTest, TrackPopupMenu_ItemChosen_PostsCommandOnce) {
    port::ChooseMenuItem(2001);  // inside the submenu
    TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);
    for (const Received& received : Log()) EXPECT_NE(received.message, static_cast<UINT>(WM_COMMAND));  // posted, not sent
    EXPECT_EQ(Commands(), std::vector<WPARAM>{2001});

    // The log still holds the first 2001, so a second command would make the list two long.
    TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);  // the choice was used up
    EXPECT_EQ(Commands(), std::vector<WPARAM>{2001});
}

TEST_F(MenuTest, TrackPopupMenu_ChosenIdNotInMenu_NothingPosted) {
    port::ChooseMenuItem(9999);
    TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTest, DestroyMenu_WithSubmenu_BothGone) {
    EXPECT_EQ(port::Live().menus, 2);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(port::Live().menus, 0);
    EXPECT_FALSE(DestroyMenu(menu));
}

TEST_F(MenuTest, AppendMenuW_MenuIntoItself_Refused) {
    // A menu holding itself could be walked down without end.
    EXPECT_FALSE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), L"loop"));
    DestroyMenu(menu);
}

}  // namespace
}  // namespace porttest
