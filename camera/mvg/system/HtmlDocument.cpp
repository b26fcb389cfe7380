#include "camera/mvg/system/HtmlDocument.h"

#include "camera/mvg/system/SaveFile.h"

#include <exception>

namespace mvg::htmlDocument {

namespace {

// Kept inline so that a report opened offline (or from an archive) looks the
// same and fetches nothing.
const char *const kStyle = "<style>\n"
                           "body { font-family: sans-serif; margin: 1em 2em; }\n"
                           "h1 { font-size: 1.4em; }\n"
                           "hr { border: 0; border-top: 1px solid #999; }\n"
                           "img { max-width: 100%; }\n"
                           "</style>\n";

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

} // namespace

std::string htmlMarkup(const std::string &tag, const std::string &text)
{
    return "<" + tag + ">" + text + "</" + tag + ">\n";
}

std::string escapeHtml(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

htmlDocumentStream::htmlDocumentStream(const std::string &title)
{
    mDoc = "<head>\n";
    mDoc += "<meta charset=\"utf-8\">\n";
    mDoc += kStyle;
    mDoc += htmlMarkup("title", escapeHtml(title));
    mDoc += "</head>\n";
}

void htmlDocumentStream::pushInfo(const std::string &text)
{
    mDoc += text;
}

const std::string &htmlDocumentStream::getDoc() const
{
    return mDoc;
}

bool writeHtmlDocument(const std::string &path, const htmlDocumentStream &doc)
{
    try {
        system::SaveFile file(path);
        file.write("<html>");
        file.write(doc.getDoc());
        file.write("</html>\n");
        return file.commit();
    } catch (const std::exception &) {
        return false;
    }
}

std::string htmlImageBlock(const std::string &outputDir, const std::string &graphName)
{
    const std::string source = joinPath(outputDir, graphName + ".svg");
    return "<br>" + escapeHtml(graphName) + "<br>" + "<img src=\"" + escapeHtml(source) + "\" height=\"600\">\n";
}

} // namespace mvg::htmlDocument
