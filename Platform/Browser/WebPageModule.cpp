#include "Platform/Browser/WebPageModule.h"

#include "Platform/Browser/WebPage.h"
#include "Platform/Runtime/Exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>

#include <memory>

#include <dlfcn.h>

// QtGui's setter of the context that all others share, declared as Qt's own modules declare it.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

// The OpenGL context the web engine's contexts share, which WebEngineApplicationPrepare would have
// QGuiApplication make at its start: made before the web engine's libraries load, which check for
// it, so that a program that shows no page never loads OpenGL. Kept to the end of the process.
void SharedContextMake()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

QString WebEngineModuleFileGet()
{
    const QString name = QStringLiteral("libkivo_webengine.so");
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(KIVO_BUILD_PROGRAM_DIR "/") + name;
}

void WebPageModuleFactoryInstall(const QString &fileName)
{
    using TEntry = TWebPage *(*)();
    WebPageFactorySet([fileName, entry = TEntry(nullptr)]() mutable {
        if (!entry) {
            SharedContextMake();
            // Never closed: pages and the web engine's own state live on in the module.
            void *module = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!module)
                throw Exception(QStringLiteral("The web page module cannot be loaded: %1")
                                    .arg(QString::fromLocal8Bit(::dlerror())));
            entry = reinterpret_cast<TEntry>(::dlsym(module, WebPageModuleEntry));
            if (!entry)
                throw Exception(QStringLiteral("The web page module \"%1\" has no page entry").arg(fileName));
        }
        return std::unique_ptr<TWebPage>(entry());
    });
}

void WebEngineApplicationPrepare()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
