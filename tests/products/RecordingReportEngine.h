#pragma once

#include "products/report/ReportTemplateEngine.h"

#include <memory>
#include <vector>

#include <QFile>
#include <QString>

namespace reporttest {

// One engine call as the recording engine saw it.
struct EngineCall
{
    QString operation;
    QString item;
    QString field;
    QString value;
};

// Records every call into a log that outlives the engine; compile notes
// whether the template copy existed at that moment.
class RecordingReportEngine : public ReportTemplateEngine
{
public:
    explicit RecordingReportEngine(std::shared_ptr<std::vector<EngineCall>> log) : mLog(std::move(log)) {}

    void compile(const QString &templatePath, const QString &compiledPath) override
    {
        mLog->push_back({QStringLiteral("compile"), templatePath, compiledPath,
                         QFile::exists(templatePath) ? QStringLiteral("present") : QStringLiteral("missing")});
    }
    void load(const QString &compiledPath) override { mLog->push_back({QStringLiteral("load"), compiledPath, {}, {}}); }
    void setValue(const QString &item, const QString &field, const QString &value) override
    {
        mLog->push_back({QStringLiteral("set"), item, field, value});
    }
    void emitItem(const QString &item) override { mLog->push_back({QStringLiteral("emit"), item, {}, {}}); }
    void save(const QString &documentPath) override { mLog->push_back({QStringLiteral("save"), documentPath, {}, {}}); }

private:
    std::shared_ptr<std::vector<EngineCall>> mLog;
};

// Installs recording engines for its lifetime and restores the previous factory.
class RecordingEngineScope
{
public:
    RecordingEngineScope() : log(std::make_shared<std::vector<EngineCall>>())
    {
        auto shared = log;
        mPrevious = ReportTemplateEngine::setFactory([shared] { return std::make_unique<RecordingReportEngine>(shared); });
    }
    ~RecordingEngineScope() { ReportTemplateEngine::setFactory(mPrevious); }

    // The values set for field of item, in call order.
    std::vector<QString> values(const QString &item, const QString &field) const
    {
        std::vector<QString> found;
        for (const EngineCall &call : *log)
            if (call.operation == QLatin1String("set") && call.item == item && call.field == field)
                found.push_back(call.value);
        return found;
    }
    // The last value set for field of item; empty when never set.
    QString value(const QString &item, const QString &field) const
    {
        const std::vector<QString> all = values(item, field);
        return all.empty() ? QString() : all.back();
    }
    int emitted(const QString &item) const
    {
        int n = 0;
        for (const EngineCall &call : *log)
            n += call.operation == QLatin1String("emit") && call.item == item;
        return n;
    }

    std::shared_ptr<std::vector<EngineCall>> log;

private:
    ReportTemplateEngine::Factory mPrevious;
};

} // namespace reporttest
