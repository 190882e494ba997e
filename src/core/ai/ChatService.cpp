#include "ai/ChatService.h"

#include "ai/AICatalog.h"

QString ZentrikChat::name() const {
    return AICatalog::chatLabel(model_) + QStringLiteral(" · Zentrik");
}
