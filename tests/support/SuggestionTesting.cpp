#include "SuggestionTesting.h"

#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QTcpServer>

namespace cadrix::test {

SuggestionStand::SuggestionStand(bool signIn, bool backendUp) {
    UserDefaults::useTestStore();
    // A port free now, for a stand-in that comes up later.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        qFatal("No free loopback port");
    // The port is kept so that bringBackendUp can later listen at the very address already given
    // to the service.
    m_port = probe.serverPort();
    probe.close();
    if (backendUp)
        bringBackendUp();
    const BackendSettings settings = BackendSettings::fromTexts(
        QStringLiteral("http://127.0.0.1:%1").arg(m_port), StandInBackend::kPublishableKey, QString());
    m_service = std::make_unique<SupabaseService>(settings,
                                                  std::make_unique<FileSessionStorage>(m_dir.filePath("session.json")), clock);
    // The destructor resets this to nullptr, so the shared service never outlives the object that
    // owns it.
    SupabaseService::setShared(m_service.get());
    if (signIn)
        QCoro::waitFor(m_service->signInAnonymously());
    // The sign-in requests are cleared here, so a test sees only the requests its own code causes.
    backend.clearRequests();
}

SuggestionStand::~SuggestionStand() { SupabaseService::setShared(nullptr); }

void SuggestionStand::bringBackendUp() {
    if (!backend.listen(m_port))
        qFatal("The stand-in backend cannot listen");
}

void SuggestionStand::makeRootAdmin() {
    backend.setAppMetadata(backend.userIDs().value(0), QStringLiteral("is_root_admin"), true);
    QCoro::waitFor(m_service->fetchUserMeta());
    backend.clearRequests();
}

TopicNode makeNode(const QString& id, const QString& topic, const QStringList& urls, const QStringList& related,
                   const QString& category) {
    TopicNode node;
    node.id = id;
    node.topic = topic;
    node.category = category;
    node.urls = urls;
    node.relatedTopics = related;
    // There is one title per URL, each the topic plus " page". For example, topic "Rust" with two
    // URLs gives ["Rust page", "Rust page"].
    node.titles = QStringList(urls.size(), topic + QStringLiteral(" page"));
    return node;
}

} // namespace cadrix::test
