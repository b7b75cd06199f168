/*
 * Checks that vond_frame is named "vond frame " plus its title and, with no app icons set, carries
 * no icons.
 */
#include "display/frame.h"

#include <gtest/gtest.h>

TEST(frame, is_named_after_its_title_and_has_no_icons_of_its_own) {
    EXPECT_EQ(nullptr, get_app_icons());
    vond_frame *f = new vond_frame(nullptr, wxID_ANY, "Quellmoor", wxDefaultPosition,
                                   wxSize(200, 100), wxDEFAULT_FRAME_STYLE);
    EXPECT_EQ("vond frame Quellmoor", f->GetName());
    EXPECT_EQ("Quellmoor", f->GetTitle());
    EXPECT_TRUE(f->GetIcons().IsEmpty());
    f->Destroy();
}
