import type { Obj } from "../../../shared/validate";
import type { Connection } from "../connection";
import type { Engine } from "../engine";
import type { WireMessage } from "../types";
import { chatHandlers } from "./chat";
import { deployHandlers } from "./deploy";
import { devHandlers } from "./dev";
import { designerHandlers } from "./designer";
import { lifecycleHandlers } from "./lifecycle";
import { sessionHandlers } from "./session";
import { testingHandlers } from "./testing";
import { versionsHandlers } from "./versions";

export type InboundHandler = (
  engine: Engine,
  conn: Connection,
  data: Obj,
  message: WireMessage,
) => void | Promise<void>;

/** Message type to handler. A new family is one more module spread in here. */
export const inboundHandlers: Record<string, InboundHandler> = {
  ...sessionHandlers,
  ...chatHandlers,
  ...versionsHandlers,
  ...lifecycleHandlers,
  ...testingHandlers,
  ...designerHandlers,
  ...devHandlers,
  ...deployHandlers,
};
