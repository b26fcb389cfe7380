#pragma once

// Lets legacy project files whose CAD data is DXF text be read: installs the
// DXF format over text as the project's DXF text reader. Call once at start.
void registerLegacyProjectDxfReader();
