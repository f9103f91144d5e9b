// Payments of a sale and its finalisation.
export * from "../../records/payment";
export * from "./amounts";
export * from "./addPayment";
export * from "./checks";
export * from "./labels";
export * from "./outraFormas";
export * from "./pixTxid";
export * from "./valeSlip";
export * from "./finalize";
