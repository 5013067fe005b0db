// The faces list beside the picture: its rows follow the analysis, its check boxes
// make exactly the choices the clicks on the picture make and show the clicks' choices,
// a row chosen highlights its track, and View > Faces hides and shows it.
#include <gtest/gtest.h>

#include "faces_panel.h"
#include "gui_harness.h"
#include "image_panel.h"
#include "detect/scale_plan.h"
#include "veloram.h"

namespace {

// Two astronauts side by side on grey, still: two tracks from the first frame on.
std::string TwoStillFaces() {
    const std::string path = ScratchDir() + "/two still faces.mp4";
    RunShell("test -f '" + path +
             "' || ffmpeg -v error -y -f lavfi -i color=gray:size=640x360:rate=25 -loop 1 -i '" +
             FixturePath("astronaut.png") +
             "' -filter_complex \"[1]scale=200:200,split[a][b];[0][a]overlay=x=20:y=60[c];"
             "[c][b]overlay=x=420:y=120\" -frames:v 20 -pix_fmt yuv420p '" +
             path + "'");
    return path;
}

// Counts the rows the list was told to redraw or add.
class RowNotices : public wxDataViewModelNotifier {
public:
    bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override { return ++added; }
    bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
    bool ItemChanged(const wxDataViewItem&) override { return ++changed; }
    bool ValueChanged(const wxDataViewItem&, unsigned) override { return ++changed; }
    bool Cleared() override { return true; }
    void Resort() override {}
    int added = 0;
    int changed = 0;
};

struct FacesListTest : MainWindowTest {
    FacesPanel* faces() const { return frame->Faces(); }
    const Centroid& Track(int id) { return analysis().Tracks().at(id); }

    void OpenTwoFaces() {
        frame->OpenMovie(wxString::FromUTF8(TwoStillFaces()));
        Pump(100);
    }
    // The same movie opened again, analysed anew rather than continued: as another
    // movie would be.
    void OpenTwoFacesAnew() {
        ModalExpectations modals;
        modals.ExpectMessage("You have worked on this movie before", wxID_NO);
        OpenTwoFaces();
        EXPECT_TRUE(modals.AllMet());
    }
    void AnalyseToTheEnd() {
        ModalExpectations modals;
        modals.ExpectMessage("Finish the process");
        while (!analysis().Complete()) {
            frame->StepAnalysis();
        }
        Pump(50);
    }
    // The track of the face on the left or on the right.
    int TrackOnThe(bool right) const {
        for (const auto& [id, track] : analysis().Tracks()) {
            if ((track.Box().x > 320) == right) {
                return id;
            }
        }
        ADD_FAILURE() << "no face on the " << (right ? "right" : "left");
        return -1;
    }
    wxVariant Value(int id, unsigned column) const {
        wxVariant value;
        faces()->List()->GetModel()->GetValue(value, faces()->ItemOf(id), column);
        return value;
    }
    bool Ticked(int id, unsigned column) const { return Value(id, column).GetBool(); }
    bool Enabled(int id, unsigned column) const {
        return faces()->List()->GetModel()->IsEnabled(faces()->ItemOf(id), column);
    }
    // A click on a check box, as the toolkit passes it on: the cell's value flipped.
    void Tick(int id, unsigned column) {
        ASSERT_TRUE(faces()->List()->GetModel()->ChangeValue(wxVariant(!Ticked(id, column)),
                                                             faces()->ItemOf(id), column));
        Pump(50);
    }
    // A click on a row, as the toolkit reports it.
    void Choose(int id) {
        wxDataViewCtrl* list = faces()->List();
        list->Select(faces()->ItemOf(id));
        wxDataViewEvent chosen(wxEVT_DATAVIEW_SELECTION_CHANGED, list, faces()->ItemOf(id));
        list->HandleWindowEvent(chosen);
        Pump(50);
    }
    void ClickPicture(wxEventType type, const cv::Rect& box) {
        ClickAt(panel, wxPoint(box.x + box.width / 2, box.y + box.height / 2), type);
        Pump(50);
    }
};

TEST_F(FacesListTest, RowsFollowTheAnalysisAndOnlyChangedOnesAreRedrawn) {
    EXPECT_TRUE(faces()->IsShown());
    EXPECT_EQ(faces()->RowCount(), 0);
    OpenTwoFaces();
    ASSERT_EQ(faces()->RowCount(), 2) << "both faces are listed after the first frame";
    for (int k = 0; k < 4; ++k) {
        frame->StepAnalysis();
    }
    for (int row = 0; row < 2; ++row) {
        const int id = faces()->TrackAt(row);
        SCOPED_TRACE(id);
        EXPECT_EQ(Value(id, kFaceID).GetString(), wxString::Format("%d", id));
        EXPECT_EQ(Value(id, kFaceFrames).GetString(), "1 to 5");
        wxBitmap thumbnail;
        thumbnail << Value(id, kFaceThumbnail);
        EXPECT_EQ(thumbnail.GetHeight(), kThumbnailHeight);
        EXPECT_TRUE(Ticked(id, kFaceBlur));
        EXPECT_FALSE(Ticked(id, kFaceSetAside));
        EXPECT_TRUE(Enabled(id, kFaceBlur));
    }
    AnalyseToTheEnd();
    EXPECT_EQ(faces()->RowCount(), static_cast<int>(analysis().Tracks().size()));
    EXPECT_EQ(Value(faces()->TrackAt(0), kFaceFrames).GetString(), "1 to 20");

    RowNotices* notices = new RowNotices;  // the model owns and deletes it
    faces()->List()->GetModel()->AddNotifier(notices);
    faces()->Sync();
    EXPECT_EQ(notices->changed + notices->added, 0) << "nothing new, nothing redrawn";
    ClickPicture(wxEVT_RIGHT_UP, Track(TrackOnThe(true)).Box());
    EXPECT_EQ(notices->changed, 1) << "one row for one face clicked";

    // Another movie empties the list before its first frame's faces come in.
    OpenTwoFacesAnew();
    EXPECT_EQ(faces()->RowCount(), 2);
    EXPECT_EQ(Value(faces()->TrackAt(0), kFaceFrames).GetString(), "1 to 1");
}

// The list and the picture are two ways to make one choice: each shows what the
// other did, and a track set aside keeps its blur choice whichever way it is asked.
TEST_F(FacesListTest, CheckBoxesMakeTheClicksChoices) {
    OpenTwoFaces();
    AnalyseToTheEnd();
    const int right = TrackOnThe(true);
    const int left = TrackOnThe(false);

    Tick(right, kFaceBlur);
    EXPECT_FALSE(Track(right).Masked()) << "unticking Blur is a right click";
    EXPECT_FALSE(Ticked(right, kFaceBlur));
    EXPECT_TRUE(Track(left).Masked());
    ClickPicture(wxEVT_RIGHT_UP, Track(right).Box());
    EXPECT_TRUE(Track(right).Masked());
    EXPECT_TRUE(Ticked(right, kFaceBlur)) << "the right click shows in the list";

    Tick(left, kFaceSetAside);
    EXPECT_TRUE(Track(left).IsSetAside()) << "ticking Set aside is a left click";
    EXPECT_FALSE(Enabled(left, kFaceBlur));
    Tick(left, kFaceBlur);
    EXPECT_TRUE(Track(left).Masked()) << "a track set aside keeps its blur choice";
    EXPECT_TRUE(Ticked(left, kFaceBlur));
    ClickPicture(wxEVT_LEFT_UP, Track(left).Box());
    EXPECT_FALSE(Track(left).IsSetAside());
    EXPECT_FALSE(Ticked(left, kFaceSetAside)) << "the left click shows in the list";
    EXPECT_TRUE(Enabled(left, kFaceBlur));
}

TEST_F(FacesListTest, ChoosingARowHighlightsItsTrack) {
    OpenTwoFaces();
    AnalyseToTheEnd();
    EXPECT_EQ(panel->HighlightedTrack(), -1);
    const int right = TrackOnThe(true);
    Choose(right);
    EXPECT_EQ(panel->HighlightedTrack(), right);
    Choose(TrackOnThe(false));
    EXPECT_EQ(panel->HighlightedTrack(), TrackOnThe(false));
    OpenTwoFacesAnew();
    EXPECT_EQ(panel->HighlightedTrack(), -1) << "a new movie's tracks are not the old ones";
}

TEST_F(FacesListTest, ViewFacesHidesAndShowsTheList) {
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(3), "View");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_MENU_VIEW_FACES));
    OpenTwoFaces();
    const int shown = frame->GetSize().GetWidth();
    const int listWidth = faces()->GetSize().GetWidth();
    EXPECT_GE(shown, panel->ShownSize().GetWidth() + listWidth);

    const auto choose = [this](bool checked) {
        frame->GetMenuBar()->Check(ID_MENU_VIEW_FACES, checked);
        wxCommandEvent faces(wxEVT_MENU, ID_MENU_VIEW_FACES);
        faces.SetInt(checked);
        frame->ProcessWindowEvent(faces);
        Pump(100);
    };
    choose(false);
    EXPECT_FALSE(faces()->IsShown());
    EXPECT_LE(frame->GetSize().GetWidth(), shown - listWidth) << "the window shrinks back";
    choose(true);
    EXPECT_TRUE(faces()->IsShown());
    EXPECT_EQ(frame->GetSize().GetWidth(), shown);
}

}  // namespace

namespace {

// Six astronauts with faces 27 px wide spread over a 1280 x 720 wide shot: only the
// plan's tiles find them.
std::string SixSmallFaces() {
    const std::string path = ScratchDir() + "/six small faces.mp4";
    RunShell("test -f '" + path +
             "' || ffmpeg -v error -y -f lavfi -i color=c=0x30405a:size=1280x720:rate=25 -loop 1 "
             "-i '" +
             FixturePath("astronaut.png") +
             "' -filter_complex \"[1]scale=150:150,split=6[a][b][c][d][e][f];"
             "[0][a]overlay=100:80[g];[g][b]overlay=560:60[h];[h][c]overlay=1000:100[i];"
             "[i][d]overlay=180:450[j];[j][e]overlay=620:500[k];[k][f]overlay=1040:430\" "
             "-frames:v 6 -pix_fmt yuv420p '" +
             path + "'");
    return path;
}

}  // namespace

// Faces found in the SSD's tiles are tracks like any other, listed from the first frame;
// the Smallest Face menu starts the analysis under way again with its plan.
TEST_F(FacesListTest, FacesFoundInTilesAreListedAndSmallestFaceChoosesThePlan) {
    // The SSD, whose whole picture alone misses faces this small.
    frame->GetMenuBar()->Check(ItemOf(DetectorChoices(), Detector::Ssd), true);
    wxCommandEvent ssd(wxEVT_MENU, ItemOf(DetectorChoices(), Detector::Ssd));
    frame->GetEventHandler()->ProcessEvent(ssd);
    frame->OpenMovie(wxString::FromUTF8(SixSmallFaces()));
    Pump(100);
    EXPECT_EQ(frame->GetSession().SmallestFace(), 0) << "the default plan";
    EXPECT_EQ(faces()->RowCount(), 6);

    frame->GetMenuBar()->Check(ItemOf(SmallestFaceChoices(), kLargeFacesOnly), true);
    wxCommandEvent choose(wxEVT_MENU, ItemOf(SmallestFaceChoices(), kLargeFacesOnly));
    frame->GetEventHandler()->ProcessEvent(choose);
    Pump(100);
    EXPECT_EQ(frame->GetSession().SmallestFace(), kLargeFacesOnly);
    EXPECT_EQ(analysis().FrameIndex(), 1) << "the analysis started again";
    EXPECT_LT(faces()->RowCount(), 6) << "the whole picture alone finds these faces";

    frame->GetMenuBar()->Check(ItemOf(SmallestFaceChoices(), 0), true);
    wxCommandEvent back(wxEVT_MENU, ItemOf(SmallestFaceChoices(), 0));
    frame->GetEventHandler()->ProcessEvent(back);
    Pump(100);
    EXPECT_EQ(frame->GetSession().SmallestFace(), 0);
    EXPECT_EQ(faces()->RowCount(), 6);
}
