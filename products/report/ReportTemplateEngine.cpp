#include "products/report/ReportTemplateEngine.h"

#include <mutex>
#include <stdexcept>

namespace {

std::mutex &factoryLock()
{
    static std::mutex lock;
    return lock;
}

ReportTemplateEngine::Factory &currentFactory()
{
    static ReportTemplateEngine::Factory factory;
    return factory;
}

[[noreturn]] void notImplemented()
{
    throw std::logic_error("Not implmented");
}

} // namespace

ReportTemplateEngine::~ReportTemplateEngine() = default;

std::unique_ptr<ReportTemplateEngine> ReportTemplateEngine::create()
{
    Factory factory;
    {
        std::lock_guard<std::mutex> guard(factoryLock());
        factory = currentFactory();
    }
    if (factory)
        return factory();
    return std::make_unique<UnimplementedReportTemplateEngine>();
}

ReportTemplateEngine::Factory ReportTemplateEngine::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> guard(factoryLock());
    std::swap(currentFactory(), factory);
    return factory;
}

void UnimplementedReportTemplateEngine::compile(const QString &, const QString &)
{
    notImplemented();
}

void UnimplementedReportTemplateEngine::load(const QString &)
{
    notImplemented();
}

void UnimplementedReportTemplateEngine::setValue(const QString &, const QString &, const QString &)
{
    notImplemented();
}

void UnimplementedReportTemplateEngine::emitItem(const QString &)
{
    notImplemented();
}

void UnimplementedReportTemplateEngine::save(const QString &)
{
    notImplemented();
}
