#pragma once

#include <string>

// The HTML report of a reconstruction: a document built in memory by
// appending text, written once at the end.
namespace mvg::htmlDocument {

// Returns "<tag>text</tag>" and a line end; text is taken as markup, unescaped.
std::string htmlMarkup(const std::string &tag, const std::string &text);

// Returns text with &, <, >, " and ' replaced by their character references,
// fit for element text and quoted attribute values.
std::string escapeHtml(const std::string &text);

// The text of a report: a head element that loads nothing from elsewhere (an
// inline style sheet, no script) with the escaped title, then what is pushed.
class htmlDocumentStream
{
public:
    explicit htmlDocumentStream(const std::string &title);

    // Appends text unchanged (it is markup).
    void pushInfo(const std::string &text);
    // Returns the whole text so far.
    const std::string &getDoc() const;

private:
    std::string mDoc;
};

// Writes "<html>", the document's text, "</html>" and a line end to path
// (UTF-8), replacing an existing file only once the whole text is written.
// Returns false when the file cannot be written; never throws.
bool writeHtmlDocument(const std::string &path, const htmlDocumentStream &doc);

// Returns the report block of a rendered graph: "<br>", the escaped graph
// name, "<br>" and an image element whose source is outputDir joined with
// graphName + ".svg" (escaped), 600 pixels high, and a line end.
std::string htmlImageBlock(const std::string &outputDir, const std::string &graphName);

} // namespace mvg::htmlDocument
