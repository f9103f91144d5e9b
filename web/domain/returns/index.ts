// Returns of finalised sales and exchange vouchers.
export * from "./types";
export * from "./lookup";
export * from "./value";
export * from "./vouchers";
export * from "./statements";
