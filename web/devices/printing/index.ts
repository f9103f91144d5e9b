// Receipt printing: settings, the printer bridge, the logo raster, the ESC/POS
// job builder with its layout helpers, and the receipt.
export * from "./printerSettings";
export * from "./sendToPrinter";
export * from "./raster";
export * from "./paper";
export * from "./pc850";
export * from "./escpos";
export * from "./layoutText";
export * from "./fixedJobs";
export * from "./receiptTypes";
export * from "./receiptCode";
export * from "./receiptLayout";
export * from "./receipt";
export * from "./printLines";
export * from "./cashReport";
export * from "./kitchenTicket";
