// Cash sessions and movements: the open session, the expected cash, the
// statements of a movement, opening the drawer and sangria / suprimento.
export * from "./types";
export * from "./session";
export {
  CASH_CLOSED_FAILURE,
  SANGRIA_SHORTFALL_FAILURE,
  isCashClosedFailure,
  isSangriaShortfall,
  openSessionGuardStatement,
  readOpenCashSession,
} from "../../data/cashStore";
export * from "./movements";
export * from "./report";
