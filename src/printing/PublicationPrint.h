#pragma once

#include <QString>

#include "stats/Publication.h"

class QPagedPaintDevice;

namespace qhfb::printing {

// The publication list on A4 pages: every page of a grade starts with its title, the date, the
// seed, the fingerprint and how to check them, and ends with the page number; under them each
// class with its head count and its names in as many columns as the longest name allows. A class
// that does not fit on the rest of a page goes on with its heading repeated. Each grade starts a
// new page. Returns the page count (0 when nothing could be painted).
int renderPublication(QPagedPaintDevice& device, const Publication& pub);
// Writes the pages to a PDF file; false with a message on failure.
bool writePublicationPdf(const Publication& pub, const QString& path, QString* error = nullptr);

}  // namespace qhfb::printing
