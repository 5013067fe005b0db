#include "track_style.h"

#include "track/track_mark.h"

wxColour TrackColourOf(int id) {
    const cv::Scalar& bgr = TrackColour(id);
    return wxColour(static_cast<unsigned char>(bgr[2]), static_cast<unsigned char>(bgr[1]),
                    static_cast<unsigned char>(bgr[0]));
}

wxColour TextColourOn(int id) {
    // Rec. 601 luma; every colour of the table is well away from the middle.
    const cv::Scalar& bgr = TrackColour(id);
    const double luma = 0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2];
    return luma > 128 ? *wxBLACK : *wxWHITE;
}

wxString TrackLabel(int id, float score) {
    const float percent = score * 100.0f;
    return wxString::Format(_("ID:%d (%3.0f%%)"), id, static_cast<double>(percent));
}

wxString TrackStateLabel(int id, const Centroid& track) {
    switch (MarkOf(track)) {
    case TrackMark::NotBlurred:
        return wxString::Format(_("ID:%d not blurred"), id);
    case TrackMark::SetAside:
        return wxString::Format(_("ID:%d set aside"), id);
    case TrackMark::Blurred:
        break;
    }
    // A drawn box has no detector's confidence to show.
    return track.Drawn() ? wxString::Format(_("ID:%d drawn"), id) : TrackLabel(id, track.Score());
}
