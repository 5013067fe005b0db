// How a track looks wherever it is shown: its colour (TrackColour's, by ID), the text
// colour that reads on it, and its label. The picture, the faces list and the timeline
// all take them from here.
#pragma once

#include <opencv2/core.hpp>
#include <wx/wx.h>

#include "common/face_records.h"
#include "review/track_colour.h"

// The track's colour as the toolkit draws it.
wxColour TrackColourOf(int id);
// Black or white, whichever reads better on the track's colour.
wxColour TextColourOn(int id);

// Label of a blurred track found by the detector: "ID:%d (%3.0f%%)" through the catalog.
wxString TrackLabel(int id, float score);
// The label of a track in its state: TrackLabel for a blurred one, else its ID and state.
wxString TrackStateLabel(int id, const Centroid& track);
