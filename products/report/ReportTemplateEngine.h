#pragma once

#include <functional>
#include <memory>

#include <QString>

// Fills a DOCX report template: items are bookmarked regions of the
// document, fields the "{name}" runs and image placeholders inside them.
// Call order of a run: compile, load, then for each item setValue for its
// fields and emitItem (nested rows are emitted after their fields and before
// their parent), finally save. One engine serves one report run on the
// run's thread.
class ReportTemplateEngine
{
public:
    // Makes a new engine.
    using Factory = std::function<std::unique_ptr<ReportTemplateEngine>()>;

    virtual ~ReportTemplateEngine();

    // Reads the DOCX template and writes the compiled template (".dfw").
    virtual void compile(const QString &templatePath, const QString &compiledPath) = 0;
    // Loads a compiled template into a new, empty document.
    virtual void load(const QString &compiledPath) = 0;
    // Sets a field of an item; an image field takes the path of a PNG file.
    virtual void setValue(const QString &item, const QString &field, const QString &value) = 0;
    // Appends the item filled with the values set since its last emission.
    virtual void emitItem(const QString &item) = 0;
    // Writes the document.
    virtual void save(const QString &documentPath) = 0;

    // A new engine from the current factory: by default one whose every
    // operation throws std::logic_error("Not implmented").
    static std::unique_ptr<ReportTemplateEngine> create();
    // Replaces the factory (an empty one restores the default) and returns
    // the previous one. Thread-safe; tests install recording engines.
    static Factory setFactory(Factory factory);
};

// The engine of this system: no DOCX writer is built in.
class UnimplementedReportTemplateEngine : public ReportTemplateEngine
{
public:
    void compile(const QString &templatePath, const QString &compiledPath) override;
    void load(const QString &compiledPath) override;
    void setValue(const QString &item, const QString &field, const QString &value) override;
    void emitItem(const QString &item) override;
    void save(const QString &documentPath) override;
};
