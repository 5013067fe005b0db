/*
 * Checks that a default-made Centroid is masked, neither hidden nor deregistered, with m_exist
 * empty.
 */
#include <gtest/gtest.h>

#include "centroid_tracker.h"

TEST(Centroid, NewTrackIsMaskedAndVisible) {
    const Centroid track;
    EXPECT_TRUE(track.m_mask);
    EXPECT_FALSE(track.m_hide);
    EXPECT_FALSE(track.m_deregistered);
    EXPECT_TRUE(track.m_exist.empty());
}
