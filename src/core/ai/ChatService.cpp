/*
 * Names the relay's chat by its model's catalog label, or by the raw id when the catalog lacks it.
 */
#include "ai/ChatService.h"

#include "ai/AICatalog.h"

QString ZentrikChat::who() const {
    return AICatalog::chatLabel(model_) + QStringLiteral(" through Zentrik");
}
