#pragma once
// Pieces shared by the files of the printing folder.

namespace printing_detail {
void ResetTemporaryPictures();
} // namespace printing_detail
