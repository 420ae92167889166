<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About  HID_Varnok</source>
        <translation>关于 HID_Varnok</translation>
    </message>
    <message>
        <source>HID_Varnok %1 版</source>
        <translation>HID_Varnok %1 版</translation>
    </message>
    <message>
        <source>Monitor for USB HID thermometers (1130:660c).</source>
        <translation>USB HID 温度计（1130:660c）监测程序。</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CBandDialog</name>
    <message>
        <source>Alarm band of %1</source>
        <translation>%1 的报警范围</translation>
    </message>
    <message>
        <source>Lower limit (%1):</source>
        <translation>下限（%1）：</translation>
    </message>
    <message>
        <source>Upper limit (%1):</source>
        <translation>上限（%1）：</translation>
    </message>
    <message>
        <source>An empty box: no limit on that side.</source>
        <translation>留空：该侧不设限。</translation>
    </message>
    <message>
        <source>Lower limit</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>Upper limit</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is no number.</source>
        <translation>%1：“%2”不是数字。</translation>
    </message>
    <message>
        <source>The lower limit is above the upper one.</source>
        <translation>下限高于上限。</translation>
    </message>
</context>
<context>
    <name>CCurvePage</name>
    <message>
        <source>Load</source>
        <translation>绘制</translation>
    </message>
    <message>
        <source>Last 10 minutes</source>
        <translation>最近 10 分钟</translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation>最近 1 小时</translation>
    </message>
    <message>
        <source>Last day</source>
        <translation>最近 1 天</translation>
    </message>
    <message>
        <source>Everything</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Time shown on the curve</source>
        <translation>曲线显示的时间范围</translation>
    </message>
    <message>
        <source>Last 7 days</source>
        <translation>最近 7 天</translation>
    </message>
    <message>
        <source>Last 30 days</source>
        <translation>最近 30 天</translation>
    </message>
    <message>
        <source>Last year</source>
        <translation>最近一年</translation>
    </message>
    <message>
        <source>From/to...</source>
        <translation>起止时间...</translation>
    </message>
    <message>
        <source>Show the curve from one time to another</source>
        <translation>显示某一时间到另一时间的曲线</translation>
    </message>
    <message>
        <source>Curve from/to</source>
        <translation>曲线起止时间</translation>
    </message>
    <message>
        <source>From</source>
        <translation>从</translation>
    </message>
    <message>
        <source>To</source>
        <translation>到</translation>
    </message>
</context>
<context>
    <name>CEmailPage</name>
    <message>
        <source>Email</source>
        <translation>邮件</translation>
    </message>
    <message>
        <source>SMTP</source>
        <translation>SMTP：</translation>
    </message>
    <message>
        <source>UserName:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Recive Email</source>
        <translation>收件邮箱</translation>
    </message>
    <message>
        <source>Subject prefix</source>
        <translation>主题前缀</translation>
    </message>
    <message>
        <source>Send Condition</source>
        <translation>发送条件</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Successed</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Interval(minute)</source>
        <translation>间隔（分钟）</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
    <message>
        <source>Upper:</source>
        <translation>上限：</translation>
    </message>
    <message>
        <source>Lower:</source>
        <translation>下限：</translation>
    </message>
    <message>
        <source>Seariate</source>
        <translation>定时</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Allow login without TLS</source>
        <translation>允许不经 TLS 登录</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>测试</translation>
    </message>
    <message>
        <source>Failed %1: %2</source>
        <translation>失败 %1：%2</translation>
    </message>
    <message>
        <source>Sending a test message...</source>
        <translation>正在发送测试邮件...</translation>
    </message>
    <message>
        <source>Test message sent %1</source>
        <translation>测试邮件已发送 %1</translation>
    </message>
    <message>
        <source>Test failed %1: %2</source>
        <translation>测试失败 %1：%2</translation>
    </message>
    <message>
        <source>Send without login (a relay)</source>
        <translation>不登录发送(中继)</translation>
    </message>
    <message>
        <source>Remember the password</source>
        <translation>记住密码</translation>
    </message>
</context>
<context>
    <name>CEmailReport</name>
    <message>
        <source>请填写smtp服务器地址!</source>
        <translation>请填写smtp服务器地址!</translation>
    </message>
    <message>
        <source>请填写帐号!</source>
        <translation>请填写帐号!</translation>
    </message>
    <message>
        <source>请填写密码</source>
        <translation>请填写密码</translation>
    </message>
    <message>
        <source>请填写发送地址!</source>
        <translation>请填写发送地址!</translation>
    </message>
    <message>
        <source>请填写目地地址!</source>
        <translation>请填写目地地址!</translation>
    </message>
    <message>
        <source>连接服务器失败!</source>
        <translation>连接服务器失败!</translation>
    </message>
    <message>
        <source>用户名或密码失败!</source>
        <translation>用户名或密码失败!</translation>
    </message>
    <message>
        <source>邮件发送失败!</source>
        <translation>邮件发送失败!</translation>
    </message>
    <message>
        <source>the previous report is still being sent</source>
        <translation>上一份报告仍在发送中。</translation>
    </message>
    <message>
        <source>nothing sent: no TLS for the login</source>
        <translation>未发送:登录没有 TLS 保护</translation>
    </message>
</context>
<context>
    <name>CHidVarnokDlg</name>
    <message>
        <source>HID Varnok V%1       BY Lumacore</source>
        <translation>HID Varnok V%1 Lumacore 出品</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>温度计</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>曲线</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>邮件</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Install the udev rule 70-hidvarnok.rules and plug the thermometer in again.</source>
        <translation>请安装 udev 规则 70-hidvarnok.rules，然后重新插入温度计。</translation>
    </message>
    <message>
        <source>Log not written: </source>
        <translation>记录未写入：</translation>
    </message>
    <message>
        <source>No reading arrives: the thermometer answers without a temperature.</source>
        <translation>没有读数：温度计有应答，但没有温度。</translation>
    </message>
    <message>
        <source>No reading arrives since %1; the last value is not logged or mailed.</source>
        <translation>自 %1 起没有读数；最后的数值不再记录或发送。</translation>
    </message>
    <message>
        <source>Waitting...</source>
        <translation>等待中...</translation>
    </message>
    <message>
        <source>the file could not be read at start (%1)</source>
        <translation>启动时无法读取该文件（%1）</translation>
    </message>
    <message>
        <source>Settings not read: %1. Defaults used; they will not be saved over the file.</source>
        <translation>设置未读取：%1。已使用默认值；它们不会覆盖该文件。</translation>
    </message>
    <message>
        <source>Defaults used, because %1. The settings will not be saved over it.</source>
        <translation>已使用默认值，因为%1。设置不会覆盖该文件。</translation>
    </message>
    <message>
        <source>Defaults used, because %1.</source>
        <translation>已使用默认值，因为%1。</translation>
    </message>
    <message>
        <source>Settings not saved: %1</source>
        <translation>设置未保存：%1</translation>
    </message>
    <message numerus="yes">
        <source>%n log row(s) could not be written, because %1. They are on standard error as CSV lines.</source>
        <translation>
            <numerusform>%n 行记录无法写入，因为%1。它们以 CSV 行的形式输出到标准错误。</numerusform>
        </translation>
    </message>
    <message>
        <source>Settings: %1</source>
        <translation>设置：%1</translation>
    </message>
    <message>
        <source>%1 off: %2</source>
        <translation>%1 已关闭：%2</translation>
    </message>
    <message>
        <source>No reading arrives</source>
        <translation>没有读数</translation>
    </message>
    <message>
        <source>Thermometer: %1</source>
        <translation>温度计：%1</translation>
    </message>
    <message>
        <source>%1: lost</source>
        <translation>%1：已断开</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>关于 HID_Varnok(&amp;A)...</source>
        <translation>关于 HID_Varnok(&amp;A)...</translation>
    </message>
    <message>
        <source>No thermometer found. Plug the thermometer in; lsusb should list it as 1130:660c. The udev rule %1 lets the user at the seat open it; users not at the seat need the group %2. hidvarnok-probe says what it finds and why a thermometer cannot be opened.</source>
        <translation>未找到温度计。请插入温度计；lsusb 应列出 1130:660c。udev 规则 %1 允许座席用户打开它；不在座席的用户需加入组 %2。hidvarnok-probe 会列出找到的设备及温度计无法打开的原因。</translation>
    </message>
    <message>
        <source>%1 does not exist. Defaults used; they are saved there at the end.</source>
        <translation>%1 不存在。已使用默认值；结束时将保存到该处。</translation>
    </message>
    <message>
        <source>Stopped: the values shown are the last ones read.</source>
        <translation>已停止：显示的是最后读到的数值。</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>SMTP password not read: %1</source>
        <translation>未读取 SMTP 密码: %1</translation>
    </message>
    <message>
        <source>SMTP password not read from the keyring: %1</source>
        <translation>未能从密钥环读取 SMTP 密码: %1</translation>
    </message>
    <message>
        <source>SMTP password not kept in the keyring: %1</source>
        <translation>未能在密钥环中保存 SMTP 密码: %1</translation>
    </message>
    <message>
        <source>Acknowledgements and silences not kept over a restart: %1</source>
        <translation>确认和静音无法在重启后保留：%1</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史</translation>
    </message>
</context>
<context>
    <name>CHistoryPage</name>
    <message>
        <source>Thermometer</source>
        <translation>温度计</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>最低</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>最高</translation>
    </message>
    <message>
        <source>Minutes outside</source>
        <translation>超限分钟数</translation>
    </message>
    <message>
        <source>Excursions</source>
        <translation>超限事件</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>End</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>持续时间</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>峰值</translation>
    </message>
    <message>
        <source>Acknowledged by</source>
        <translation>确认人</translation>
    </message>
    <message>
        <source>All thermometers</source>
        <translation>全部温度计</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Days as CSV...</source>
        <translation>每日数据导出为 CSV...</translation>
    </message>
    <message>
        <source>Excursions as CSV...</source>
        <translation>超限事件导出为 CSV...</translation>
    </message>
    <message>
        <source>PDF report...</source>
        <translation>PDF 报告...</translation>
    </message>
    <message>
        <source>From</source>
        <translation>从</translation>
    </message>
    <message>
        <source>to</source>
        <translation>到</translation>
    </message>
    <message>
        <source>No history store.</source>
        <translation>没有历史存储。</translation>
    </message>
    <message>
        <source>The history store could not be read: %1</source>
        <translation>无法读取历史存储：%1</translation>
    </message>
    <message>
        <source>still outside</source>
        <translation>仍在范围外</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) and %1 excursion(s).</source>
        <translation>
            <numerusform>%n 天，%1 次超限。</numerusform>
        </translation>
    </message>
    <message>
        <source>Save the days</source>
        <translation>保存每日数据</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>Save the excursions</source>
        <translation>保存超限事件</translation>
    </message>
    <message>
        <source>Save the report</source>
        <translation>保存报告</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>PDF 文件 (*.pdf)</translation>
    </message>
    <message>
        <source>Saved %1.</source>
        <translation>已保存 %1。</translation>
    </message>
    <message>
        <source>%1 not saved: %2</source>
        <translation>%1 未保存：%2</translation>
    </message>
</context>
<context>
    <name>CHistoryReport</name>
    <message>
        <source>above</source>
        <translation>高于</translation>
    </message>
    <message>
        <source>below</source>
        <translation>低于</translation>
    </message>
    <message>
        <source>Thermometer</source>
        <translation>温度计</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Lowest (%1)</source>
        <translation>最低 (%1)</translation>
    </message>
    <message>
        <source>Mean (%1)</source>
        <translation>平均 (%1)</translation>
    </message>
    <message>
        <source>Highest (%1)</source>
        <translation>最高 (%1)</translation>
    </message>
    <message>
        <source>Minutes outside</source>
        <translation>超限分钟数</translation>
    </message>
    <message>
        <source>Excursions</source>
        <translation>超限事件</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>End</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>持续时间</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Peak (%1)</source>
        <translation>峰值 (%1)</translation>
    </message>
    <message>
        <source>Acknowledged by</source>
        <translation>确认人</translation>
    </message>
    <message>
        <source>From %1 to %2</source>
        <translation>从 %1 到 %2</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>每日</translation>
    </message>
    <message>
        <source>No day in this period.</source>
        <translation>此期间没有数据。</translation>
    </message>
    <message>
        <source>still outside</source>
        <translation>仍在范围外</translation>
    </message>
    <message>
        <source>No excursion in this period.</source>
        <translation>此期间没有超限事件。</translation>
    </message>
    <message>
        <source>Temperature report</source>
        <translation>温度报告</translation>
    </message>
    <message>
        <source>the PDF could not be started</source>
        <translation>无法开始写入 PDF</translation>
    </message>
    <message>
        <source>Nothing is stored for this period.</source>
        <translation>此期间没有存储任何数据。</translation>
    </message>
</context>
<context>
    <name>CLogModel</name>
    <message>
        <source>NO</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>DateTime</source>
        <translation>日期时间</translation>
    </message>
    <message>
        <source>Temp</source>
        <translation>温度</translation>
    </message>
</context>
<context>
    <name>COverviewStates</name>
    <message>
        <source>Lost</source>
        <translation>已断开</translation>
    </message>
    <message>
        <source>No reading yet</source>
        <translation>尚无读数</translation>
    </message>
    <message>
        <source>No reading arrives since %1</source>
        <translation>自 %1 起没有读数</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>读数正常</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分钟</translation>
    </message>
    <message>
        <source>Above the alarm band since %1</source>
        <translation>自 %1 起高于报警范围</translation>
    </message>
    <message>
        <source>Below the alarm band since %1</source>
        <translation>自 %1 起低于报警范围</translation>
    </message>
    <message>
        <source>Too long outside the alarm band over 24 hours</source>
        <translation>24 小时内超出报警范围的时间过长</translation>
    </message>
    <message>
        <source>, acknowledged by %1</source>
        <translation>，已由 %1 确认</translation>
    </message>
    <message>
        <source>, silenced until %1</source>
        <translation>，静音至 %1</translation>
    </message>
</context>
<context>
    <name>CSettingPage</name>
    <message>
        <source>OK</source>
        <comment>message: the calibration is written</comment>
        <translation>校准值已写入温度计。</translation>
    </message>
    <message>
        <source>change error</source>
        <translation>无法将校准值写入温度计。</translation>
    </message>
    <message>
        <source>the data must between -11 and 11</source>
        <translation>校准值必须在 -10 到 10 之间。</translation>
    </message>
    <message>
        <source>Please Select Work Directory:</source>
        <translation>请选择保存目录</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Centigrade</source>
        <translation>摄氏度</translation>
    </message>
    <message>
        <source>Fahreheit</source>
        <translation>华氏度</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>校准</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>记录文件</translation>
    </message>
    <message>
        <source>Save Directry</source>
        <translation>保存目录</translation>
    </message>
    <message>
        <source>Save Items</source>
        <translation>每个文件行数</translation>
    </message>
    <message>
        <source>Save Interval</source>
        <translation>保存间隔</translation>
    </message>
    <message>
        <source>Browse..</source>
        <translation>浏览...</translation>
    </message>
    <message>
        <source>Reading interval</source>
        <translation>读取间隔</translation>
    </message>
    <message>
        <source>%1 is not a number: nothing was written to the thermometer.</source>
        <translation>%1 不是数字：未向温度计写入任何内容。</translation>
    </message>
    <message>
        <source>Write the calibration offset %1 into the thermometer? It holds %2 now.</source>
        <translation>将校准偏移 %1 写入温度计？其当前值为 %2。</translation>
    </message>
</context>
<context>
    <name>CTChart</name>
    <message>
        <source>temp</source>
        <translation>温度</translation>
    </message>
</context>
<context>
    <name>CTeeCommander</name>
    <message>
        <source>Zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Zoom in about the centre</source>
        <translation>以中心放大</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Zoom out about the centre</source>
        <translation>以中心缩小</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>Drag a rectangle to zoom into it; drag up and left to fit all</source>
        <translation>拖出矩形以放大该区域；向左上拖动以显示全部</translation>
    </message>
    <message>
        <source>Pan</source>
        <translation>平移</translation>
    </message>
    <message>
        <source>Drag to move the view</source>
        <translation>拖动以移动视图</translation>
    </message>
    <message>
        <source>Fit all</source>
        <translation>显示全部</translation>
    </message>
    <message>
        <source>Show every point</source>
        <translation>显示所有数据点</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>保存...</translation>
    </message>
    <message>
        <source>Save the chart as a PNG image</source>
        <translation>将图表保存为 PNG 图片</translation>
    </message>
    <message>
        <source>Could not save the chart as &quot;%1&quot;.</source>
        <translation>无法将图表保存为“%1”。</translation>
    </message>
    <message>
        <source>Save chart</source>
        <translation>保存图表</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG 图片 (*.png)</translation>
    </message>
</context>
<context>
    <name>CTemperatureAlerts</name>
    <message>
        <source>Thermometer lost</source>
        <translation>温度计已断开</translation>
    </message>
    <message>
        <source>%1 does not answer; looking for it again.</source>
        <translation>%1 无应答；正在重新查找。</translation>
    </message>
    <message>
        <source>Thermometer found</source>
        <translation>已找到温度计</translation>
    </message>
    <message>
        <source>Reading %1 again.</source>
        <translation>重新读取 %1。</translation>
    </message>
    <message>
        <source>Temperature outside the alarm band</source>
        <translation>温度超出报警范围</translation>
    </message>
    <message>
        <source>Temperature back inside the alarm band</source>
        <translation>温度回到报警范围内</translation>
    </message>
    <message>
        <source>Alarm still firing</source>
        <translation>报警仍在持续</translation>
    </message>
    <message>
        <source>%1 since %2, not acknowledged</source>
        <translation>%1 已持续 %2，尚未确认</translation>
    </message>
    <message>
        <source>Too long outside the alarm band</source>
        <translation>超出报警范围的时间过长</translation>
    </message>
    <message>
        <source>%1: %2 minutes outside over the last 24 hours</source>
        <translation>%1：过去 24 小时内超出范围 %2 分钟</translation>
    </message>
    <message>
        <source>%1, band %2</source>
        <translation>%1，范围 %2</translation>
    </message>
    <message>
        <source>; outside for %1, peak %2</source>
        <translation>；超出范围 %1，峰值 %2</translation>
    </message>
    <message>
        <source>Alarm acknowledged</source>
        <translation>报警已确认</translation>
    </message>
    <message>
        <source>%1: acknowledged by %2</source>
        <translation>%1：已由 %2 确认</translation>
    </message>
    <message>
        <source>Alarms silenced</source>
        <translation>报警已静音</translation>
    </message>
    <message>
        <source>%1: silent until %2, silenced by %3</source>
        <translation>%1：静音至 %2，由 %3 设置</translation>
    </message>
    <message>
        <source>Alarms no longer silenced</source>
        <translation>报警静音已结束</translation>
    </message>
    <message>
        <source>%1: alarms sound again</source>
        <translation>%1：报警恢复提醒</translation>
    </message>
    <message>
        <source>someone</source>
        <translation>某人</translation>
    </message>
</context>
<context>
    <name>CThermometer</name>
    <message>
        <source>is not HidVarnok</source>
        <translation>此设备不是 HidVarnok 温度计。</translation>
    </message>
</context>
<context>
    <name>CThermometerOverview</name>
    <message>
        <source>Thermometers</source>
        <translation>温度计</translation>
    </message>
    <message>
        <source>Thermometer</source>
        <translation>温度计</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Alarm band</source>
        <translation>报警范围</translation>
    </message>
    <message>
        <source>Outside in 24 h</source>
        <translation>24 小时内超出</translation>
    </message>
    <message>
        <source>Acknowledge the alarm</source>
        <translation>确认报警</translation>
    </message>
    <message numerus="yes">
        <source>Silence for %n hour(s)</source>
        <translation>
            <numerusform>静音 %n 小时</numerusform>
        </translation>
    </message>
    <message>
        <source>End the silence</source>
        <translation>结束静音</translation>
    </message>
    <message>
        <source>Alarm band...</source>
        <translation>报警范围...</translation>
    </message>
</context>
<context>
    <name>CTrayIcon</name>
    <message>
        <source>Hide window</source>
        <translation>隐藏窗口</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>关于 HID_Varnok(&amp;A)...</source>
        <translation>关于 HID_Varnok(&amp;A)...</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>显示窗口</translation>
    </message>
    <message>
        <source>Acknowledge the alarms</source>
        <translation>确认所有报警</translation>
    </message>
    <message numerus="yes">
        <source>Silence every thermometer for %n hour(s)</source>
        <translation>
            <numerusform>所有温度计静音 %n 小时</numerusform>
        </translation>
    </message>
    <message>
        <source>End the silences</source>
        <translation>结束所有静音</translation>
    </message>
</context>
<context>
    <name>CWebView</name>
    <message>
        <source>HID_Varnok thermometers</source>
        <translation>HID_Varnok 温度计</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最高</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最低</translation>
    </message>
    <message>
        <source>Avg</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>reading</source>
        <translation>读取中</translation>
    </message>
    <message>
        <source>no reading arrives since %1</source>
        <translation>自 %1 起没有读数</translation>
    </message>
    <message>
        <source>no reading arrives yet</source>
        <translation>尚无读数</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>已断开</translation>
    </message>
    <message>
        <source>outside the alarm band</source>
        <translation>超出报警范围</translation>
    </message>
    <message>
        <source>The last hour</source>
        <translation>最近 1 小时</translation>
    </message>
    <message>
        <source>E-mail report</source>
        <translation>邮件报告</translation>
    </message>
    <message>
        <source>none since start</source>
        <translation>启动以来没有</translation>
    </message>
    <message>
        <source>sent at %1</source>
        <translation>发送于 %1</translation>
    </message>
    <message>
        <source>failed at %1: %2</source>
        <translation>失败于 %1：%2</translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>not connected: %1</source>
        <translation>未连接：%1</translation>
    </message>
    <message>
        <source>no broker configured</source>
        <translation>未配置代理服务器</translation>
    </message>
    <message>
        <source>No thermometer yet.</source>
        <translation>尚未找到温度计。</translation>
    </message>
    <message>
        <source>The monitor does not answer.</source>
        <translation>监测程序无应答。</translation>
    </message>
    <message>
        <source>lost since %1</source>
        <translation>自 %1 起已断开</translation>
    </message>
    <message>
        <source>no answer since %1</source>
        <translation>自 %1 起无应答</translation>
    </message>
    <message>
        <source>The last 6 hours</source>
        <translation>最近 6 小时</translation>
    </message>
    <message>
        <source>The last 24 hours</source>
        <translation>最近 24 小时</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation>1 小时</translation>
    </message>
    <message>
        <source>6 h</source>
        <translation>6 小时</translation>
    </message>
    <message>
        <source>24 h</source>
        <translation>24 小时</translation>
    </message>
    <message>
        <source>On the chart</source>
        <translation>显示在曲线上</translation>
    </message>
    <message>
        <source>Alarm band: %1 to %2</source>
        <translation>报警范围：%1 至 %2</translation>
    </message>
    <message>
        <source>outside the alarm band since %1</source>
        <translation>自 %1 起超出报警范围</translation>
    </message>
    <message>
        <source>alarm since %1</source>
        <translation>自 %1 起报警</translation>
    </message>
    <message>
        <source>acknowledged by %1</source>
        <translation>已由 %1 确认</translation>
    </message>
    <message>
        <source>silenced until %1</source>
        <translation>静音至 %1</translation>
    </message>
    <message>
        <source>%1 min outside in 24 h</source>
        <translation>24 小时内超出 %1 分钟</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Max, Min and Avg over the last hour</source>
        <translation>最近一小时的最大值、最小值和平均值</translation>
    </message>
    <message>
        <source>Acknowledge</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Silence…</source>
        <translation>静音…</translation>
    </message>
    <message>
        <source>Silence for %1</source>
        <translation>静音 %1</translation>
    </message>
    <message>
        <source>4 h</source>
        <translation>4 小时</translation>
    </message>
    <message>
        <source>End silence</source>
        <translation>结束静音</translation>
    </message>
    <message>
        <source>Not taken: %1</source>
        <translation>未被接受：%1</translation>
    </message>
    <message>
        <source>The last 7 days</source>
        <translation>最近 7 天</translation>
    </message>
    <message>
        <source>The last 30 days</source>
        <translation>最近 30 天</translation>
    </message>
    <message>
        <source>The last year</source>
        <translation>最近一年</translation>
    </message>
    <message>
        <source>7 d</source>
        <translation>7 天</translation>
    </message>
    <message>
        <source>30 d</source>
        <translation>30 天</translation>
    </message>
    <message>
        <source>1 y</source>
        <translation>1 年</translation>
    </message>
    <message>
        <source>From</source>
        <translation>从</translation>
    </message>
    <message>
        <source>To</source>
        <translation>到</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 至 %2</translation>
    </message>
    <message>
        <source>Daily table (CSV)</source>
        <translation>每日表格 (CSV)</translation>
    </message>
    <message>
        <source>Excursions (CSV)</source>
        <translation>超限记录 (CSV)</translation>
    </message>
    <message>
        <source>Printable report</source>
        <translation>可打印报告</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>报告</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>打印</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>读数次数</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>Minutes outside</source>
        <translation>超限分钟数</translation>
    </message>
    <message>
        <source>Excursions</source>
        <translation>超限记录</translation>
    </message>
    <message>
        <source>Since</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Until</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>Minutes</source>
        <translation>分钟</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>峰值</translation>
    </message>
    <message>
        <source>Acknowledged by</source>
        <translation>确认人</translation>
    </message>
    <message>
        <source>above</source>
        <translation>高于</translation>
    </message>
    <message>
        <source>below</source>
        <translation>低于</translation>
    </message>
    <message>
        <source>still outside</source>
        <translation>仍在超限</translation>
    </message>
    <message>
        <source>No excursion.</source>
        <translation>无超限记录。</translation>
    </message>
    <message>
        <source>The history store does not answer.</source>
        <translation>历史存储无应答。</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>方向</translation>
    </message>
</context>
</TS>
