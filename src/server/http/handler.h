// The handler tree: a handler runs its middleware, then its redirects, then hands the request
// to the first sub-handler whose pattern matches at the start of the path (with the rest of
// the path), and otherwise processes it itself. Patterns are case-sensitive regular expressions.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QRegExp>
#include <QString>

namespace QHttpEngine {

class Socket;

// A check run before a handler's redirects and sub-handlers; false means it has answered.
class Middleware : public QObject
{
    Q_OBJECT

public:
    explicit Middleware(QObject* parent = nullptr) : QObject(parent) {}
    virtual bool process(Socket* socket) = 0;
};

class Handler : public QObject
{
    Q_OBJECT

public:
    explicit Handler(QObject* parent = nullptr);

    void addMiddleware(Middleware* middleware);
    // Removes the first occurrence; nothing when it is not there.
    void removeMiddleware(Middleware* middleware);
    int middlewareCount() const { return m_middleware.size(); }

    // Answers 302 Found with the target when the pattern matches.
    void addRedirect(const QRegExp& pattern, const QString& target);
    void addSubHandler(const QRegExp& pattern, Handler* handler);

    // path: the request path without its leading slash, or the rest behind a parent's match.
    void route(Socket* socket, const QString& path);

protected:
    // Called when no redirect or sub-handler matched; answers 404.
    virtual void process(Socket* socket, const QString& path);

private:
    QList<Middleware*> m_middleware;
    QList<QPair<QRegExp, QString>> m_redirects;
    QList<QPair<QRegExp, Handler*>> m_subHandlers;
};

} // namespace QHttpEngine
