#include "faces_panel.h"

#include <algorithm>

#include "image_panel.h"
#include "track_style.h"
#include "view_events.h"

// The list's model: rows by index, over the panel's own copy of what they show.
class FacesPanel::Model : public wxDataViewVirtualListModel {
public:
    Model(const std::vector<Row>& rows, FacesPanel& panel) : m_rows(rows), m_panel(panel) {}

    unsigned GetColumnCount() const override { return kFaceColumns; }
    wxString GetColumnType(unsigned column) const override {
        switch (column) {
        case kFaceThumbnail:
            return "wxBitmap";
        case kFaceBlur:
        case kFaceSetAside:
            return "bool";
        default:
            return "string";
        }
    }

    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
        const Row& shown = m_rows.at(row);
        switch (column) {
        case kFaceThumbnail:
            value << shown.thumbnail;
            break;
        case kFaceID:
            value = shown.drawn ? wxString::Format(_("%d, drawn"), shown.id)
                                : wxString::Format("%d", shown.id);
            break;
        case kFaceFrames:
            // Counted from 1, as a person counts frames.
            value = wxString::Format(_("%d to %d"), shown.firstFrame + 1, shown.lastFrame + 1);
            break;
        case kFaceBlur:
            value = shown.blur;
            break;
        case kFaceSetAside:
            value = shown.setAside;
            break;
        }
    }

    // The toolkit calls this when the user ticks or unticks a check box.
    bool SetValueByRow(const wxVariant& value, unsigned row, unsigned column) override {
        if (column != kFaceBlur && column != kFaceSetAside) {
            return false;
        }
        m_panel.Choose(row, column, value.GetBool());
        return true;
    }

    // The ID on its track's colour, as its box is drawn on the picture.
    bool GetAttrByRow(unsigned row, unsigned column, wxDataViewItemAttr& attr) const override {
        if (column != kFaceID) {
            return false;
        }
        const int id = m_rows.at(row).id;
        attr.SetBackgroundColour(TrackColourOf(id));
        attr.SetColour(TextColourOn(id));
        attr.SetBold(true);
        return true;
    }

    // A track set aside keeps its blur choice: the right click cannot change it either.
    bool IsEnabledByRow(unsigned row, unsigned column) const override {
        return column != kFaceBlur || !m_rows.at(row).setAside;
    }

private:
    const std::vector<Row>& m_rows;
    FacesPanel& m_panel;
};

namespace {

// The thumbnail as the list shows it: within a square of the thumbnail's height.
wxBitmap ThumbnailBitmap(const cv::Mat& bgr) {
    if (bgr.empty()) {
        return wxBitmap(1, 1);
    }
    wxImage image = ConvertImage(bgr);
    if (image.GetWidth() > kThumbnailHeight) {
        const int height = std::max(1, image.GetHeight() * kThumbnailHeight / image.GetWidth());
        image.Rescale(kThumbnailHeight, height, wxIMAGE_QUALITY_HIGH);
    }
    return wxBitmap(image);
}

// Room either side of a column's header text, with the sort arrow's.
constexpr int kHeaderPadding = 16;

}  // namespace

FacesPanel::FacesPanel(wxWindow* parent, const Session& session)
    : wxPanel(parent, wxID_ANY), m_session(session) {
    m_model = new Model(m_rows, *this);
    m_list = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxDV_SINGLE | wxDV_ROW_LINES | wxDV_VERT_RULES);
    m_list->AssociateModel(m_model.get());
    m_list->AppendBitmapColumn(_("Face"), kFaceThumbnail, wxDATAVIEW_CELL_INERT,
                               kThumbnailHeight + 8);
    m_list->AppendTextColumn(_("ID"), kFaceID, wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE,
                             wxALIGN_CENTER);
    m_list->AppendTextColumn(_("Frames"), kFaceFrames, wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    // A column of check boxes sized to its content would cut its header ("Set as").
    const auto headerWidth = [this](const wxString& header) {
        return GetTextExtent(header).x + 2 * kHeaderPadding;
    };
    m_list->AppendToggleColumn(_("Blur"), kFaceBlur, wxDATAVIEW_CELL_ACTIVATABLE,
                               headerWidth(_("Blur")));
    m_list->AppendToggleColumn(_("Set aside"), kFaceSetAside, wxDATAVIEW_CELL_ACTIVATABLE,
                               headerWidth(_("Set aside")));
    m_list->SetRowHeight(kThumbnailHeight + 4);
    m_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &FacesPanel::OnSelection, this);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
    // Wide enough for every column; short, so the picture decides the window's height.
    SetMinSize(wxSize(360, 160));
}

FacesPanel::~FacesPanel() {
    // The list goes first, while the rows its model reads are still here, and tells the
    // picture nothing more on its way.
    m_list->Unbind(wxEVT_DATAVIEW_SELECTION_CHANGED, &FacesPanel::OnSelection, this);
    DestroyChildren();
}

wxDataViewItem FacesPanel::ItemOf(int id) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].id == id) {
            return m_model->GetItem(static_cast<unsigned>(row));
        }
    }
    return wxDataViewItem();
}

void FacesPanel::Sync() {
    const Analysis& analysis = m_session.View();
    if (analysis.Run() != m_run) {
        m_run = analysis.Run();
        m_rows.clear();
        m_model->Reset(0);
    }
    // Track IDs only grow within a run, so the rows follow the summaries in order.
    std::size_t row = 0;
    for (const auto& [id, summary] : analysis.Summaries()) {
        if (row == m_rows.size()) {
            m_rows.emplace_back().id = id;
            Update(m_rows.back());
            m_model->RowAppended();
        } else if (m_rows[row].id != id) {
            // Tracks someone set up by hand: start the list afresh.
            m_run = -1;
            Sync();
            return;
        } else if (Update(m_rows[row])) {
            m_model->RowChanged(static_cast<unsigned>(row));
        }
        ++row;
    }
    if (row < m_rows.size()) {
        // A track was taken back (an undone box): start the list afresh.
        m_run = -1;
        Sync();
    }
}

bool FacesPanel::Update(Row& row) const {
    const Analysis& analysis = m_session.View();
    const TrackSummary& summary = analysis.Summaries().at(row.id);
    const Centroid* track = analysis.Tracker().Find(row.id);
    const bool blur = !track || track->Masked();
    const bool setAside = track && track->IsSetAside();
    const bool same = row.firstFrame == summary.firstFrame && row.lastFrame == summary.lastFrame &&
                      row.thumbnailVersion == summary.thumbnailVersion && row.blur == blur &&
                      row.setAside == setAside && row.thumbnail.IsOk();
    if (same) {
        return false;
    }
    if (row.thumbnailVersion != summary.thumbnailVersion || !row.thumbnail.IsOk()) {
        row.thumbnail = ThumbnailBitmap(summary.thumbnail);
        row.thumbnailVersion = summary.thumbnailVersion;
    }
    row.firstFrame = summary.firstFrame;
    row.lastFrame = summary.lastFrame;
    row.blur = blur;
    row.setAside = setAside;
    row.drawn = track && track->Drawn();
    return true;
}

void FacesPanel::Choose(unsigned row, unsigned column, bool ticked) {
    const Row& shown = m_rows.at(row);
    const bool current = column == kFaceBlur ? shown.blur : shown.setAside;
    if (ticked != current) {
        // The main window makes the choice and brings this list up to date.
        SendUp(this, column == kFaceBlur ? EVT_TOGGLE_BLUR : EVT_TOGGLE_SET_ASIDE, shown.id);
    }
    // Redrawn whole once the toolkit is done with the tick: setting aside greys the blur.
    CallAfter([this, row] {
        if (row < m_rows.size()) {
            m_model->RowChanged(row);
        }
    });
}

void FacesPanel::OnSelection(wxDataViewEvent& event) {
    const wxDataViewItem item = m_list->GetSelection();
    SendUp(this, EVT_SELECT_TRACK,
           item.IsOk() ? TrackAt(static_cast<int>(m_model->GetRow(item))) : -1);
    event.Skip();
}
