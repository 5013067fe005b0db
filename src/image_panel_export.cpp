// Export: re-read the movie, blur the chosen faces, write it with the source's sound.
#include "image_panel.h"

void ImagePanel::SaveFile(wxString) {}
void ImagePanel::Preview(const wxString&) {}
