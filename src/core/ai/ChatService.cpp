/*
 * Names the relay's chat for the status line, using the catalog's label.
 */
#include "core/ai/ChatService.h"

#include "core/ai/AICatalog.h"

QString ZentrikChat::who() const {
    return AICatalog::chatLabel(model_) + QStringLiteral(" through Zentrik");
}
