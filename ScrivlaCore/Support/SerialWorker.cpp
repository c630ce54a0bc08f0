#include "SerialWorker.h"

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
    // Queued after every job given so far, so those still run first.
    QThread* thread = m_thread.get();
    QMetaObject::invokeMethod(m_context, [thread]() { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    delete m_context; // its thread has ended, so deleting it here is safe
}

void SerialWorker::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

} // namespace scrivla
