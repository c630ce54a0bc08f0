#include "SerialWorker.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace scrivla {

SerialWorker::SerialWorker(const QString& name) : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(name);
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

SerialWorker::~SerialWorker()
{
    QThread* thread = m_thread.get();
    if (QCoreApplication::instance()) {
        // Queued after every job given so far, so those still run first.
        QMetaObject::invokeMethod(m_context, [thread]() { thread->quit(); }, Qt::QueuedConnection);
    } else {
        // A worker of a process-wide object ends after the application, when
        // queued calls are no longer delivered: a queued quit would never come.
        thread->quit();
    }
    m_thread->wait();
    delete m_context; // its thread has ended, so deleting it here is safe
}

void SerialWorker::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

} // namespace scrivla
