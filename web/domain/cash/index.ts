// Cash sessions and movements: the open session, the expected cash, the
// statements of a movement, opening the drawer and sangria / suprimento.
export * from "../../records/cash";
export * from "./types";
export * from "./session";
export { readOpenCashSession } from "../../data/cashStore";
export * from "./movements";
export * from "./report";
