// The sale model: the sale document, the pure functions that change and total
// it, the discount limit, persistence of the sale in progress and the
// records of a cancellation.

export * from "../../records/sale";
export * from "./error";
export * from "../../records/quantity";
export * from "./format";
export * from "./parse";
export * from "./totals";
export * from "./discount";
export * from "./discountLimit";
export * from "./changes";
export * from "./reasons";
export * from "./store";
export * from "./drawable";
export * from "./audit";
