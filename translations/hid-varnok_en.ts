<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About  HID_Varnok</source>
        <translation>About HID_Varnok</translation>
    </message>
    <message>
        <source>HID_Varnok %1 版</source>
        <translation>HID_Varnok version %1</translation>
    </message>
    <message>
        <source>Monitor for USB HID thermometers (1130:660c).</source>
        <translation>Monitor for USB HID thermometers (1130:660c).</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CBandDialog</name>
    <message>
        <source>Alarm band of %1</source>
        <translation>Alarm band of %1</translation>
    </message>
    <message>
        <source>Lower limit (%1):</source>
        <translation>Lower limit (%1):</translation>
    </message>
    <message>
        <source>Upper limit (%1):</source>
        <translation>Upper limit (%1):</translation>
    </message>
    <message>
        <source>An empty box: no limit on that side.</source>
        <translation>An empty box: no limit on that side.</translation>
    </message>
    <message>
        <source>Lower limit</source>
        <translation>Lower limit</translation>
    </message>
    <message>
        <source>Upper limit</source>
        <translation>Upper limit</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is no number.</source>
        <translation>%1: &quot;%2&quot; is no number.</translation>
    </message>
    <message>
        <source>The lower limit is above the upper one.</source>
        <translation>The lower limit is above the upper one.</translation>
    </message>
</context>
<context>
    <name>CCurvePage</name>
    <message>
        <source>Load</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>Last 10 minutes</source>
        <translation>Last 10 minutes</translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation>Last hour</translation>
    </message>
    <message>
        <source>Last day</source>
        <translation>Last day</translation>
    </message>
    <message>
        <source>Everything</source>
        <translation>Everything</translation>
    </message>
    <message>
        <source>Time shown on the curve</source>
        <translation>Time shown on the curve</translation>
    </message>
    <message>
        <source>Last 7 days</source>
        <translation>Last 7 days</translation>
    </message>
    <message>
        <source>Last 30 days</source>
        <translation>Last 30 days</translation>
    </message>
    <message>
        <source>Last year</source>
        <translation>Last year</translation>
    </message>
    <message>
        <source>From/to...</source>
        <translation>From/to...</translation>
    </message>
    <message>
        <source>Show the curve from one time to another</source>
        <translation>Show the curve from one time to another</translation>
    </message>
    <message>
        <source>Curve from/to</source>
        <translation>Curve from/to</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>To</source>
        <translation>To</translation>
    </message>
</context>
<context>
    <name>CEmailPage</name>
    <message>
        <source>Email</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>SMTP</source>
        <translation>SMTP:</translation>
    </message>
    <message>
        <source>UserName:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Recive Email</source>
        <translation>Receive e-mail</translation>
    </message>
    <message>
        <source>Subject prefix</source>
        <translation>Subject prefix</translation>
    </message>
    <message>
        <source>Send Condition</source>
        <translation>Send condition</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Successed</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>Interval(minute)</source>
        <translation>Interval (minutes)</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Upper:</source>
        <translation>Upper:</translation>
    </message>
    <message>
        <source>Lower:</source>
        <translation>Lower:</translation>
    </message>
    <message>
        <source>Seariate</source>
        <translation>Periodic</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Allow login without TLS</source>
        <translation>Allow login without TLS</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Failed %1: %2</source>
        <translation>Failed %1: %2</translation>
    </message>
    <message>
        <source>Sending a test message...</source>
        <translation>Sending a test message...</translation>
    </message>
    <message>
        <source>Test message sent %1</source>
        <translation>Test message sent %1</translation>
    </message>
    <message>
        <source>Test failed %1: %2</source>
        <translation>Test failed %1: %2</translation>
    </message>
    <message>
        <source>Send without login (a relay)</source>
        <translation>Send without login (a relay)</translation>
    </message>
    <message>
        <source>Remember the password</source>
        <translation>Remember the password</translation>
    </message>
</context>
<context>
    <name>CEmailReport</name>
    <message>
        <source>请填写smtp服务器地址!</source>
        <translation>Please enter the SMTP server address.</translation>
    </message>
    <message>
        <source>请填写帐号!</source>
        <translation>Please enter the user name.</translation>
    </message>
    <message>
        <source>请填写密码</source>
        <translation>Please enter the password.</translation>
    </message>
    <message>
        <source>请填写发送地址!</source>
        <translation>Please enter the sender address.</translation>
    </message>
    <message>
        <source>请填写目地地址!</source>
        <translation>Please enter the recipient address.</translation>
    </message>
    <message>
        <source>连接服务器失败!</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>用户名或密码失败!</source>
        <translation>Login failed: wrong user name or password.</translation>
    </message>
    <message>
        <source>邮件发送失败!</source>
        <translation>Could not send the e-mail.</translation>
    </message>
    <message>
        <source>the previous report is still being sent</source>
        <translation>The previous report is still being sent.</translation>
    </message>
    <message>
        <source>nothing sent: no TLS for the login</source>
        <translation>nothing sent: no TLS for the login</translation>
    </message>
</context>
<context>
    <name>CHidVarnokDlg</name>
    <message>
        <source>HID Varnok V%1       BY Lumacore</source>
        <translation>HID Varnok V%1 by Lumacore</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Thermometer</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Log not written: </source>
        <translation>Log not written: </translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关于 HID_Varnok(&amp;A)...</source>
        <translation>&amp;About HID_Varnok...</translation>
    </message>
    <message>
        <source>Install the udev rule 70-hidvarnok.rules and plug the thermometer in again.</source>
        <translation>Install the udev rule 70-hidvarnok.rules and plug the thermometer in again.</translation>
    </message>
    <message>
        <source>No reading arrives: the thermometer answers without a temperature.</source>
        <translation>No reading arrives: the thermometer answers without a temperature.</translation>
    </message>
    <message>
        <source>No reading arrives since %1; the last value is not logged or mailed.</source>
        <translation>No reading arrives since %1; the last value is not logged or mailed.</translation>
    </message>
    <message>
        <source>the file could not be read at start (%1)</source>
        <translation>the file could not be read at start (%1)</translation>
    </message>
    <message>
        <source>Settings not read: %1. Defaults used; they will not be saved over the file.</source>
        <translation>Settings not read: %1. Defaults used; they will not be saved over the file.</translation>
    </message>
    <message>
        <source>Defaults used, because %1. The settings will not be saved over it.</source>
        <translation>Defaults used, because %1. The settings will not be saved over it.</translation>
    </message>
    <message>
        <source>Defaults used, because %1.</source>
        <translation>Defaults used, because %1.</translation>
    </message>
    <message>
        <source>Settings not saved: %1</source>
        <translation>Settings not saved: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n log row(s) could not be written, because %1. They are on standard error as CSV lines.</source>
        <translation>
            <numerusform>%n log row could not be written, because %1. They are on standard error as CSV lines.</numerusform>
            <numerusform>%n log rows could not be written, because %1. They are on standard error as CSV lines.</numerusform>
        </translation>
    </message>
    <message>
        <source>No reading arrives</source>
        <translation>No reading arrives</translation>
    </message>
    <message>
        <source>Thermometer: %1</source>
        <translation>Thermometer: %1</translation>
    </message>
    <message>
        <source>Waitting...</source>
        <translation>Waiting...</translation>
    </message>
    <message>
        <source>%1: lost</source>
        <translation>%1: lost</translation>
    </message>
    <message>
        <source>%1 off: %2</source>
        <translation>%1 off: %2</translation>
    </message>
    <message>
        <source>Settings: %1</source>
        <translation>Settings: %1</translation>
    </message>
    <message>
        <source>No thermometer found. Plug the thermometer in; lsusb should list it as 1130:660c. The udev rule %1 lets the user at the seat open it; users not at the seat need the group %2. hidvarnok-probe says what it finds and why a thermometer cannot be opened.</source>
        <translation>No thermometer found. Plug the thermometer in; lsusb should list it as 1130:660c. The udev rule %1 lets the user at the seat open it; users not at the seat need the group %2. hidvarnok-probe says what it finds and why a thermometer cannot be opened.</translation>
    </message>
    <message>
        <source>%1 does not exist. Defaults used; they are saved there at the end.</source>
        <translation>%1 does not exist. Defaults used; they are saved there at the end.</translation>
    </message>
    <message>
        <source>Stopped: the values shown are the last ones read.</source>
        <translation>Stopped: the values shown are the last ones read.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>SMTP password not read: %1</source>
        <translation>SMTP password not read: %1</translation>
    </message>
    <message>
        <source>SMTP password not read from the keyring: %1</source>
        <translation>SMTP password not read from the keyring: %1</translation>
    </message>
    <message>
        <source>SMTP password not kept in the keyring: %1</source>
        <translation>SMTP password not kept in the keyring: %1</translation>
    </message>
    <message>
        <source>Acknowledgements and silences not kept over a restart: %1</source>
        <translation>Acknowledgements and silences not kept over a restart: %1</translation>
    </message>
    <message>
        <source>History</source>
        <translation>History</translation>
    </message>
</context>
<context>
    <name>CHistoryPage</name>
    <message>
        <source>Thermometer</source>
        <translation>Thermometer</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Lowest</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Highest</translation>
    </message>
    <message>
        <source>Minutes outside</source>
        <translation>Minutes outside</translation>
    </message>
    <message>
        <source>Excursions</source>
        <translation>Excursions</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Side</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>Acknowledged by</source>
        <translation>Acknowledged by</translation>
    </message>
    <message>
        <source>All thermometers</source>
        <translation>All thermometers</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Days as CSV...</source>
        <translation>Days as CSV...</translation>
    </message>
    <message>
        <source>Excursions as CSV...</source>
        <translation>Excursions as CSV...</translation>
    </message>
    <message>
        <source>PDF report...</source>
        <translation>PDF report...</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>to</source>
        <translation>to</translation>
    </message>
    <message>
        <source>No history store.</source>
        <translation>No history store.</translation>
    </message>
    <message>
        <source>The history store could not be read: %1</source>
        <translation>The history store could not be read: %1</translation>
    </message>
    <message>
        <source>still outside</source>
        <translation>still outside</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) and %1 excursion(s).</source>
        <translation>
            <numerusform>%n day and %1 excursion(s).</numerusform>
            <numerusform>%n days and %1 excursion(s).</numerusform>
        </translation>
    </message>
    <message>
        <source>Save the days</source>
        <translation>Save the days</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Save the excursions</source>
        <translation>Save the excursions</translation>
    </message>
    <message>
        <source>Save the report</source>
        <translation>Save the report</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>Saved %1.</source>
        <translation>Saved %1.</translation>
    </message>
    <message>
        <source>%1 not saved: %2</source>
        <translation>%1 not saved: %2</translation>
    </message>
</context>
<context>
    <name>CHistoryReport</name>
    <message>
        <source>above</source>
        <translation>above</translation>
    </message>
    <message>
        <source>below</source>
        <translation>below</translation>
    </message>
    <message>
        <source>Thermometer</source>
        <translation>Thermometer</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Lowest (%1)</source>
        <translation>Lowest (%1)</translation>
    </message>
    <message>
        <source>Mean (%1)</source>
        <translation>Mean (%1)</translation>
    </message>
    <message>
        <source>Highest (%1)</source>
        <translation>Highest (%1)</translation>
    </message>
    <message>
        <source>Minutes outside</source>
        <translation>Minutes outside</translation>
    </message>
    <message>
        <source>Excursions</source>
        <translation>Excursions</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Side</translation>
    </message>
    <message>
        <source>Peak (%1)</source>
        <translation>Peak (%1)</translation>
    </message>
    <message>
        <source>Acknowledged by</source>
        <translation>Acknowledged by</translation>
    </message>
    <message>
        <source>From %1 to %2</source>
        <translation>From %1 to %2</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Days</translation>
    </message>
    <message>
        <source>No day in this period.</source>
        <translation>No day in this period.</translation>
    </message>
    <message>
        <source>still outside</source>
        <translation>still outside</translation>
    </message>
    <message>
        <source>No excursion in this period.</source>
        <translation>No excursion in this period.</translation>
    </message>
    <message>
        <source>Temperature report</source>
        <translation>Temperature report</translation>
    </message>
    <message>
        <source>the PDF could not be started</source>
        <translation>the PDF could not be started</translation>
    </message>
    <message>
        <source>Nothing is stored for this period.</source>
        <translation>Nothing is stored for this period.</translation>
    </message>
</context>
<context>
    <name>CLogModel</name>
    <message>
        <source>NO</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>DateTime</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Temp</source>
        <translation>Temperature</translation>
    </message>
</context>
<context>
    <name>COverviewStates</name>
    <message>
        <source>Lost</source>
        <translation>Lost</translation>
    </message>
    <message>
        <source>No reading yet</source>
        <translation>No reading yet</translation>
    </message>
    <message>
        <source>No reading arrives since %1</source>
        <translation>No reading arrives since %1</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>Above the alarm band since %1</source>
        <translation>Above the alarm band since %1</translation>
    </message>
    <message>
        <source>Below the alarm band since %1</source>
        <translation>Below the alarm band since %1</translation>
    </message>
    <message>
        <source>Too long outside the alarm band over 24 hours</source>
        <translation>Too long outside the alarm band over 24 hours</translation>
    </message>
    <message>
        <source>, acknowledged by %1</source>
        <translation>, acknowledged by %1</translation>
    </message>
    <message>
        <source>, silenced until %1</source>
        <translation>, silenced until %1</translation>
    </message>
</context>
<context>
    <name>CSettingPage</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>change error</source>
        <translation>The calibration could not be written to the thermometer.</translation>
    </message>
    <message>
        <source>the data must between -11 and 11</source>
        <translation>The calibration must be between -10 and 10.</translation>
    </message>
    <message>
        <source>Please Select Work Directory:</source>
        <translation>Select the save directory</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Centigrade</source>
        <translation>Celsius</translation>
    </message>
    <message>
        <source>Fahreheit</source>
        <translation>Fahrenheit</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Log file</translation>
    </message>
    <message>
        <source>Save Directry</source>
        <translation>Save directory</translation>
    </message>
    <message>
        <source>Save Items</source>
        <translation>Rows per file</translation>
    </message>
    <message>
        <source>Save Interval</source>
        <translation>Save interval</translation>
    </message>
    <message>
        <source>Browse..</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Reading interval</source>
        <translation>Reading interval</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>message: the calibration is written</comment>
        <translation>The calibration has been written to the thermometer.</translation>
    </message>
    <message>
        <source>%1 is not a number: nothing was written to the thermometer.</source>
        <translation>%1 is not a number: nothing was written to the thermometer.</translation>
    </message>
    <message>
        <source>Write the calibration offset %1 into the thermometer? It holds %2 now.</source>
        <translation>Write the calibration offset %1 into the thermometer? It holds %2 now.</translation>
    </message>
</context>
<context>
    <name>CTChart</name>
    <message>
        <source>temp</source>
        <translation>temperature</translation>
    </message>
</context>
<context>
    <name>CTeeCommander</name>
    <message>
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zoom in about the centre</source>
        <translation>Zoom in about the centre</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Zoom out about the centre</source>
        <translation>Zoom out about the centre</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Drag a rectangle to zoom into it; drag up and left to fit all</source>
        <translation>Drag a rectangle to zoom into it; drag up and left to fit all</translation>
    </message>
    <message>
        <source>Pan</source>
        <translation>Pan</translation>
    </message>
    <message>
        <source>Drag to move the view</source>
        <translation>Drag to move the view</translation>
    </message>
    <message>
        <source>Fit all</source>
        <translation>Fit all</translation>
    </message>
    <message>
        <source>Show every point</source>
        <translation>Show every point</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>Save the chart as a PNG image</source>
        <translation>Save the chart as a PNG image</translation>
    </message>
    <message>
        <source>Could not save the chart as &quot;%1&quot;.</source>
        <translation>Could not save the chart as &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Save chart</source>
        <translation>Save chart</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
</context>
<context>
    <name>CTemperatureAlerts</name>
    <message>
        <source>Temperature outside the alarm band</source>
        <translation>Temperature outside the alarm band</translation>
    </message>
    <message>
        <source>Temperature back inside the alarm band</source>
        <translation>Temperature back inside the alarm band</translation>
    </message>
    <message>
        <source>Thermometer lost</source>
        <translation>Thermometer lost</translation>
    </message>
    <message>
        <source>%1 does not answer; looking for it again.</source>
        <translation>%1 does not answer; looking for it again.</translation>
    </message>
    <message>
        <source>Thermometer found</source>
        <translation>Thermometer found</translation>
    </message>
    <message>
        <source>Reading %1 again.</source>
        <translation>Reading %1 again.</translation>
    </message>
    <message>
        <source>Alarm still firing</source>
        <translation>Alarm still firing</translation>
    </message>
    <message>
        <source>%1 since %2, not acknowledged</source>
        <translation>%1 since %2, not acknowledged</translation>
    </message>
    <message>
        <source>Too long outside the alarm band</source>
        <translation>Too long outside the alarm band</translation>
    </message>
    <message>
        <source>%1: %2 minutes outside over the last 24 hours</source>
        <translation>%1: %2 minutes outside over the last 24 hours</translation>
    </message>
    <message>
        <source>%1, band %2</source>
        <translation>%1, band %2</translation>
    </message>
    <message>
        <source>; outside for %1, peak %2</source>
        <translation>; outside for %1, peak %2</translation>
    </message>
    <message>
        <source>Alarm acknowledged</source>
        <translation>Alarm acknowledged</translation>
    </message>
    <message>
        <source>%1: acknowledged by %2</source>
        <translation>%1: acknowledged by %2</translation>
    </message>
    <message>
        <source>Alarms silenced</source>
        <translation>Alarms silenced</translation>
    </message>
    <message>
        <source>%1: silent until %2, silenced by %3</source>
        <translation>%1: silent until %2, silenced by %3</translation>
    </message>
    <message>
        <source>Alarms no longer silenced</source>
        <translation>Alarms no longer silenced</translation>
    </message>
    <message>
        <source>%1: alarms sound again</source>
        <translation>%1: alarms sound again</translation>
    </message>
    <message>
        <source>someone</source>
        <translation>someone</translation>
    </message>
</context>
<context>
    <name>CThermometer</name>
    <message>
        <source>is not HidVarnok</source>
        <translation>This device is not a HidVarnok thermometer.</translation>
    </message>
</context>
<context>
    <name>CThermometerOverview</name>
    <message>
        <source>Thermometers</source>
        <translation>Thermometers</translation>
    </message>
    <message>
        <source>Thermometer</source>
        <translation>Thermometer</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Alarm band</source>
        <translation>Alarm band</translation>
    </message>
    <message>
        <source>Outside in 24 h</source>
        <translation>Outside in 24 h</translation>
    </message>
    <message>
        <source>Acknowledge the alarm</source>
        <translation>Acknowledge the alarm</translation>
    </message>
    <message numerus="yes">
        <source>Silence for %n hour(s)</source>
        <translation>
            <numerusform>Silence for %n hour</numerusform>
            <numerusform>Silence for %n hours</numerusform>
        </translation>
    </message>
    <message>
        <source>End the silence</source>
        <translation>End the silence</translation>
    </message>
    <message>
        <source>Alarm band...</source>
        <translation>Alarm band...</translation>
    </message>
</context>
<context>
    <name>CTrayIcon</name>
    <message>
        <source>Hide window</source>
        <translation>Hide window</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>关于 HID_Varnok(&amp;A)...</source>
        <translation>&amp;About HID_Varnok...</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>Acknowledge the alarms</source>
        <translation>Acknowledge the alarms</translation>
    </message>
    <message numerus="yes">
        <source>Silence every thermometer for %n hour(s)</source>
        <translation>
            <numerusform>Silence every thermometer for %n hour</numerusform>
            <numerusform>Silence every thermometer for %n hours</numerusform>
        </translation>
    </message>
    <message>
        <source>End the silences</source>
        <translation>End the silences</translation>
    </message>
</context>
<context>
    <name>CWebView</name>
    <message>
        <source>HID_Varnok thermometers</source>
        <translation>HID_Varnok thermometers</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Avg</source>
        <translation>Avg</translation>
    </message>
    <message>
        <source>reading</source>
        <translation>reading</translation>
    </message>
    <message>
        <source>no reading arrives since %1</source>
        <translation>no reading arrives since %1</translation>
    </message>
    <message>
        <source>no reading arrives yet</source>
        <translation>no reading arrives yet</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>lost</translation>
    </message>
    <message>
        <source>outside the alarm band</source>
        <translation>outside the alarm band</translation>
    </message>
    <message>
        <source>The last hour</source>
        <translation>The last hour</translation>
    </message>
    <message>
        <source>E-mail report</source>
        <translation>E-mail report</translation>
    </message>
    <message>
        <source>none since start</source>
        <translation>none since start</translation>
    </message>
    <message>
        <source>sent at %1</source>
        <translation>sent at %1</translation>
    </message>
    <message>
        <source>failed at %1: %2</source>
        <translation>failed at %1: %2</translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>not connected: %1</source>
        <translation>not connected: %1</translation>
    </message>
    <message>
        <source>no broker configured</source>
        <translation>no broker configured</translation>
    </message>
    <message>
        <source>No thermometer yet.</source>
        <translation>No thermometer yet.</translation>
    </message>
    <message>
        <source>The monitor does not answer.</source>
        <translation>The monitor does not answer.</translation>
    </message>
    <message>
        <source>lost since %1</source>
        <translation>lost since %1</translation>
    </message>
    <message>
        <source>no answer since %1</source>
        <translation>no answer since %1</translation>
    </message>
    <message>
        <source>The last 6 hours</source>
        <translation>The last 6 hours</translation>
    </message>
    <message>
        <source>The last 24 hours</source>
        <translation>The last 24 hours</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>6 h</source>
        <translation>6 h</translation>
    </message>
    <message>
        <source>24 h</source>
        <translation>24 h</translation>
    </message>
    <message>
        <source>On the chart</source>
        <translation>On the chart</translation>
    </message>
    <message>
        <source>Alarm band: %1 to %2</source>
        <translation>Alarm band: %1 to %2</translation>
    </message>
    <message>
        <source>outside the alarm band since %1</source>
        <translation>outside the alarm band since %1</translation>
    </message>
    <message>
        <source>alarm since %1</source>
        <translation>alarm since %1</translation>
    </message>
    <message>
        <source>acknowledged by %1</source>
        <translation>acknowledged by %1</translation>
    </message>
    <message>
        <source>silenced until %1</source>
        <translation>silenced until %1</translation>
    </message>
    <message>
        <source>%1 min outside in 24 h</source>
        <translation>%1 min outside in 24 h</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Max, Min and Avg over the last hour</source>
        <translation>Max, Min and Avg over the last hour</translation>
    </message>
    <message>
        <source>Acknowledge</source>
        <translation>Acknowledge</translation>
    </message>
    <message>
        <source>Silence…</source>
        <translation>Silence…</translation>
    </message>
    <message>
        <source>Silence for %1</source>
        <translation>Silence for %1</translation>
    </message>
    <message>
        <source>4 h</source>
        <translation>4 h</translation>
    </message>
    <message>
        <source>End silence</source>
        <translation>End silence</translation>
    </message>
    <message>
        <source>Not taken: %1</source>
        <translation>Not taken: %1</translation>
    </message>
    <message>
        <source>The last 7 days</source>
        <translation>The last 7 days</translation>
    </message>
    <message>
        <source>The last 30 days</source>
        <translation>The last 30 days</translation>
    </message>
    <message>
        <source>The last year</source>
        <translation>The last year</translation>
    </message>
    <message>
        <source>7 d</source>
        <translation>7 d</translation>
    </message>
    <message>
        <source>30 d</source>
        <translation>30 d</translation>
    </message>
    <message>
        <source>1 y</source>
        <translation>1 y</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>To</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>Daily table (CSV)</source>
        <translation>Daily table (CSV)</translation>
    </message>
    <message>
        <source>Excursions (CSV)</source>
        <translation>Excursions (CSV)</translation>
    </message>
    <message>
        <source>Printable report</source>
        <translation>Printable report</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Minutes outside</source>
        <translation>Minutes outside</translation>
    </message>
    <message>
        <source>Excursions</source>
        <translation>Excursions</translation>
    </message>
    <message>
        <source>Since</source>
        <translation>Since</translation>
    </message>
    <message>
        <source>Until</source>
        <translation>Until</translation>
    </message>
    <message>
        <source>Minutes</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>Acknowledged by</source>
        <translation>Acknowledged by</translation>
    </message>
    <message>
        <source>above</source>
        <translation>above</translation>
    </message>
    <message>
        <source>below</source>
        <translation>below</translation>
    </message>
    <message>
        <source>still outside</source>
        <translation>still outside</translation>
    </message>
    <message>
        <source>No excursion.</source>
        <translation>No excursion.</translation>
    </message>
    <message>
        <source>The history store does not answer.</source>
        <translation>The history store does not answer.</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Side</translation>
    </message>
</context>
</TS>
